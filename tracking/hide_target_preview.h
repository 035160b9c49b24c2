#pragma once
// Hides a target's own preview at run time: the picture a target object shows while a scene
// is being laid out is not drawn over the camera image. Switches off the object's renderer,
// when it has one, as it wakes.

#include "engine/component.h"

class HideTargetPreview : public engine::Component {
  protected:
    void Awake() override;
};

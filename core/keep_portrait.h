#pragma once
// KeepPortrait: locks the screen to portrait before the scene's first frame. Touches the device.

#include "engine/component.h"

class KeepPortrait : public engine::Component {
  protected:
    void Start() override;
};

#pragma once
// CameraPermission: before the scene's first frame, asks for the camera permission when it has
// not been granted. The answer is not awaited; the tracker copes without a camera.

#include "engine/component.h"

class CameraPermission : public engine::Component {
  protected:
    void Start() override;
};

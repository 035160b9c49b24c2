#pragma once
// DevicePoseCamera: keeps the AR camera's object where the ground-plane tracker says the
// device is, every frame while the device pose tracker runs (the pose comes from the device,
// not from the scene). Touches only its own transform.

#include "engine/component.h"

class DevicePoseCamera : public engine::Component {
  protected:
    void Update() override;
};

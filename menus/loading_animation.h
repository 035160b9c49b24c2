#pragma once
// The spinning loading indicator: turns its own transform about the axis perpendicular to the
// screen by rotateSpeed degrees per second. Touches only its own transform.

#include "engine/component.h"
#include "engine/transform.h"

class LoadingAnimation : public engine::Component {
  public:
    engine::Transform* rectComponent = nullptr;  // taken at start
    float rotateSpeed = 200.0f;                  // degrees per second

  protected:
    void Start() override;
    void Update() override;
};

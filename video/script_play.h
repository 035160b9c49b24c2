#pragma once
// ScriptPlay: a tap on anything in view plays this object's animation. Every frame, when the
// primary pointer (touch or mouse button) went down, a ray from the main camera through the
// pointer meets any collider within 100 units: "start" fires on this object's animator
// (the object hit need not be this one). Touches: input, the main camera, the colliders.

#include "engine/component.h"

class ScriptPlay : public engine::Component {
  public:
    static constexpr float kMaxDistance = 100.0f;

  protected:
    void Update() override;
};

#pragma once
// Press and release on a tappable 3D scene object: the pointer going down on the object writes
// "On Click" and raises OnClick; its release raises OnUp. Whoever hit-tests the pointer against
// the object's collider (the scene, a scenario) calls OnPointerDown / OnPointerUp.

#include "engine/component.h"
#include "engine/ui/event.h"

class ButtonHander : public engine::Component {
  public:
    engine::ui::Event<> OnClick;
    engine::ui::Event<> OnUp;

    void OnPointerDown();
    void OnPointerUp();
};

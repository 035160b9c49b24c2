#pragma once
// Toggle: an on/off control's model. SetIsOn reports a change to onValueChanged (through the
// failure boundary); SetIsOnWithoutNotify does not. Click() flips it when interactable.

#include "engine/component.h"
#include "engine/ui/event.h"

namespace engine::ui {

class Toggle : public Component {
  public:
    bool isOn() const { return is_on_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { is_on_ = on; }
    // The reader tapping it: flips isOn when IsInteractable(); returns whether it did.
    bool Click();
    bool IsInteractable() const;

    bool interactable = true;
    Event<bool> onValueChanged;

  private:
    bool is_on_ = false;
};

}  // namespace engine::ui

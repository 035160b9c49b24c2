/*
 * Holds an on/off state whose taps pass an interactable check and then share the setter that code
 * calls.
 */
#include "engine/ui/toggle.h"

#include "engine/ui/button.h"

namespace engine::ui {

void Toggle::SetIsOn(bool on) {
    if (on == is_on_)
        return;
    // Stored before the call, so a listener reading isOn() sees the new value.
    is_on_ = on;
    onValueChanged.Invoke(name(), "onValueChanged", on);
}

bool Toggle::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && GroupsAllowInteraction(gameObject());
}

bool Toggle::Click() {
    if (!IsInteractable())
        return false;
    SetIsOn(!is_on_);
    return true;
}

}  // namespace engine::ui

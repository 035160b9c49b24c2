/*
 * Decides whether a button may be clicked and passes accepted clicks to its listeners.
 */
#include "engine/ui/button.h"

#include "engine/ui/canvas_group.h"

namespace engine::ui {

bool GroupsAllowInteraction(const GameObject& object) {
    // Starts at the object itself; one non-interactable group anywhere up the chain is enough to
    // refuse.
    for (const Transform* at = &object.transform(); at; at = at->parent()) {
        const auto* group = at->gameObject().GetComponent<CanvasGroup>();
        if (group && !group->interactable)
            return false;
    }
    return true;
}

bool Button::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && GroupsAllowInteraction(gameObject());
}

bool Button::Click() {
    if (!IsInteractable())
        return false;
    onClick.Invoke(name(), "onClick");
    return true;
}

}  // namespace engine::ui

#pragma once
// Button: a tappable control's model. Scenes bind controller operations to onClick; the
// scenario runner (or a test) taps it with Click().
//
//   button.onClick.AddListener([this] { BtnUnload(); });   // a plain lambda, not a routine
//   button.Click();
//
// Click() does nothing unless the button IsInteractable(): `interactable`, enabled, its object
// active in the hierarchy, and no CanvasGroup on it or above it with interactable == false.
// Each listener runs inside the failure boundary ("Exception in btnClose.onClick: <what>").

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ui/event.h"

namespace engine::ui {

struct ColorBlock {
    glm::vec4 normalColor{1.0f};
    glm::vec4 highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

class Button : public Component {
  public:
    // Returns whether the click was delivered.
    bool Click();
    bool IsInteractable() const;

    bool interactable = true;
    ColorBlock colors;
    Event<> onClick;
};

// True unless a CanvasGroup on `object` or an ancestor has interactable == false.
bool GroupsAllowInteraction(const GameObject& object);

}  // namespace engine::ui

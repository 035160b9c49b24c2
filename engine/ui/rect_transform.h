#pragma once
// RectTransform: the 2D layout values of a UI element (size and anchored position). Data only;
// the element's Transform still holds its hierarchy and rotation.

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

class RectTransform : public Component {
  public:
    glm::vec2 sizeDelta{100.0f, 100.0f};
    glm::vec2 anchoredPosition{0.0f};
};

}  // namespace engine::ui

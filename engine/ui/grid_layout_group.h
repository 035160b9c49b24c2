#pragma once
// GridLayoutGroup: lays its children out in a grid of equal cells; cellSize is what a
// controller sets (width, height in the layout's units). Data only.

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

class GridLayoutGroup : public Component {
  public:
    glm::vec2 cellSize{100.0f, 100.0f};
};

}  // namespace engine::ui

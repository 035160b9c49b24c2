#pragma once
// GridLayoutGroup: lays its children out in a grid of equal cells; cellSize is what a
// controller sets (width, height in the layout's units). Each shown child with a RectTransform
// takes the next cell, row by row from the top left of the group's rect, as many columns as
// its width holds (at least one), the rows centred across it (see LocalRectOf in
// engine/ui/rect_transform.h): the drawing and the pointer both place cells this way.

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

class GridLayoutGroup : public Component {
  public:
    glm::vec2 cellSize{100.0f, 100.0f};
};

}  // namespace engine::ui

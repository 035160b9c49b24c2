/*
 * Works out where a UI element lies within its parent's rect. LocalRectOf gives the element's rect
 * with its pivot at the origin, and ElementToParent gives the matrix that carries that frame into
 * the parent's, so the two belong together. Both ask GridCellOf first, so a grid cell overrides
 * the element's own anchors, size and anchored position.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/game_object.h"
#include "engine/ui/grid_layout_group.h"

namespace engine::ui {
namespace {

// The cell a child of a GridLayoutGroup takes, in the group's frame: its place among the
// group's shown children with a RectTransform, row by row from the top left, as many columns as
// the group's width holds (at least one), the rows centred across that width.
struct GridCell {
    Rect cell;
    glm::vec2 pivot;  // the element's own
};
std::optional<GridCell> GridCellOf(const GameObject& object, const Rect& parent) {
    const Transform* group_transform = object.transform().parent();
    const auto* own = object.GetComponent<RectTransform>();
    if (!group_transform || !own)
        return std::nullopt;
    const auto* grid = group_transform->gameObject().GetComponent<GridLayoutGroup>();
    if (!grid || grid->cellSize.x <= 0.0f || grid->cellSize.y <= 0.0f)
        return std::nullopt;
    int index = 0;
    // Counts only the shown siblings ahead of this one, so hiding one moves the later ones up a
    // cell.
    for (const Transform* sibling : group_transform->children()) {
        if (sibling == &object.transform())
            break;
        const GameObject& other = sibling->gameObject();
        if (other.activeSelf() && other.GetComponent<RectTransform>())
            ++index;
    }
    const glm::vec2 cell = grid->cellSize;
    // At least one column, or the remainder and division below would be by zero in a group
    // narrower than a cell.
    const int columns = std::max(1, static_cast<int>(parent.size.x / cell.x));
    const float left = parent.min.x + (parent.size.x - static_cast<float>(columns) * cell.x) * 0.5f;
    const auto column = static_cast<float>(index % columns);
    const auto row = static_cast<float>(index / columns);
    // y grows upward, so rows are taken down from the top edge. With width 350 and cells of 100
    // there are 3 columns and left is 25 in; index 4 is column 1, row 1, with its lower-left
    // corner 125 in and 200 below the top.
    return GridCell{Rect{{left + column * cell.x, parent.max().y - (row + 1.0f) * cell.y}, cell},
                    own->pivot};
}

}  // namespace

RectTransform& RectTransform::Place(glm::vec2 anchor_min, glm::vec2 anchor_max,
                                    glm::vec2 pivot_point, glm::vec2 size_delta,
                                    glm::vec2 position) {
    anchorMin = anchor_min;
    anchorMax = anchor_max;
    pivot = pivot_point;
    sizeDelta = size_delta;
    anchoredPosition = position;
    return *this;
}

// For a parent 300 wide from 0, anchors 0 to 1, pivot 0.5 and anchored position 10, x is 160.
glm::vec2 RectTransform::PivotInParent(const Rect& parent) const {
    const glm::vec2 box_min = parent.min + parent.size * anchorMin;
    const glm::vec2 box_size = parent.size * (anchorMax - anchorMin);
    return box_min + box_size * pivot + anchoredPosition;
}

Rect RectTransform::LocalRect(const Rect& parent) const {
    // sizeDelta adds to the anchor box: with equal anchors it is the whole size, while anchors 0
    // to 1 in a width of 300 with -20 give 280.
    const glm::vec2 size = parent.size * (anchorMax - anchorMin) + sizeDelta;
    return Rect{-size * pivot, size};
}

Rect LocalRectOf(const GameObject& object, const Rect& parent) {
    if (const std::optional<GridCell> grid = GridCellOf(object, parent))
        return Rect{-grid->cell.size * grid->pivot, grid->cell.size};
    if (const auto* rect = object.GetComponent<RectTransform>())
        return rect->LocalRect(parent);
    // Without a RectTransform the element takes the parent's rect unchanged, matching the zero
    // pivot in ElementToParent.
    return parent;
}

glm::mat4 ElementToParent(const GameObject& object, const Rect& parent) {
    const Transform& transform = object.transform();
    glm::vec2 pivot_point{0.0f};
    if (const std::optional<GridCell> grid = GridCellOf(object, parent))
        pivot_point = grid->cell.min + grid->cell.size * grid->pivot;
    else if (const auto* rect = object.GetComponent<RectTransform>())
        pivot_point = rect->PivotInParent(parent);
    const glm::vec3 offset = transform.localPosition();
    // Translation comes first in the product, so rotation and scale act about the pivot. The local
    // position is added on top of the layout, with z as depth.
    glm::mat4 matrix =
        glm::translate(glm::mat4(1.0f), glm::vec3(pivot_point + glm::vec2(offset), offset.z));
    matrix *= glm::mat4_cast(transform.localRotation());
    return glm::scale(matrix, transform.localScale());
}

}  // namespace engine::ui

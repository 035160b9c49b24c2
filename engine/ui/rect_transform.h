#pragma once
// RectTransform: the 2D layout of a UI element inside its parent's rect, in canvas units (the
// canvas's reference pixels, see engine/ui/canvas.h).
//
// The element's rect follows the classic anchor model:
//   anchor box = the part of the parent's rect between anchorMin and anchorMax (0..1 each way)
//   size       = anchor box size + sizeDelta
//   pivot point= the point `pivot` of the anchor box (0..1) + anchoredPosition
//   rect       = size placed so that its own point `pivot` sits on the pivot point
// With anchorMin == anchorMax (the default, the parent's centre) sizeDelta is the size; with
// anchors (0,0)..(1,1) and sizeDelta 0 the element fills its parent.
//
// The object's Transform still counts: localPosition (x, y) moves the pivot point further (the
// lists position their entries this way), and localRotation / localScale turn and scale the
// element about its pivot. ElementToParent gives that whole placement as a matrix.
// An object under a canvas without a RectTransform fills its parent's rect. A child of a
// GridLayoutGroup (engine/ui/grid_layout_group.h) takes its cell instead of its anchors.

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine::ui {

// An axis-aligned rectangle: lower-left corner and size (y grows upwards).
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool Contains(glm::vec2 point) const {
        return point.x >= min.x && point.y >= min.y && point.x <= min.x + size.x &&
               point.y <= min.y + size.y;
    }
};

class RectTransform : public Component {
  public:
    glm::vec2 sizeDelta{100.0f, 100.0f};
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};

    // Sets anchors, pivot, size delta and position at once (what a scene builder writes).
    RectTransform& Place(glm::vec2 anchor_min, glm::vec2 anchor_max, glm::vec2 pivot_point,
                         glm::vec2 size_delta, glm::vec2 position = glm::vec2(0.0f));

    // The element's own rect, in its local frame: the pivot point is the origin.
    Rect LocalRect(const Rect& parent) const;
    // Where the pivot point sits in the parent's frame (before the Transform's offset).
    glm::vec2 PivotInParent(const Rect& parent) const;
};

// The rect an object occupies in its own frame, given its parent's rect in the parent's frame:
// its RectTransform's LocalRect, or the parent's rect itself when it has none.
Rect LocalRectOf(const GameObject& object, const Rect& parent);
// The matrix from the object's frame to its parent's frame: the pivot point, the Transform's
// position offset, rotation and scale (identity placement for objects without a RectTransform).
glm::mat4 ElementToParent(const GameObject& object, const Rect& parent);

}  // namespace engine::ui

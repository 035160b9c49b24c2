#include "engine/ui/rect_transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/game_object.h"

namespace engine::ui {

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

glm::vec2 RectTransform::PivotInParent(const Rect& parent) const {
    const glm::vec2 box_min = parent.min + parent.size * anchorMin;
    const glm::vec2 box_size = parent.size * (anchorMax - anchorMin);
    return box_min + box_size * pivot + anchoredPosition;
}

Rect RectTransform::LocalRect(const Rect& parent) const {
    const glm::vec2 size = parent.size * (anchorMax - anchorMin) + sizeDelta;
    return Rect{-size * pivot, size};
}

Rect LocalRectOf(const GameObject& object, const Rect& parent) {
    if (const auto* rect = object.GetComponent<RectTransform>())
        return rect->LocalRect(parent);
    return parent;
}

glm::mat4 ElementToParent(const GameObject& object, const Rect& parent) {
    const Transform& transform = object.transform();
    glm::vec2 pivot_point{0.0f};
    if (const auto* rect = object.GetComponent<RectTransform>())
        pivot_point = rect->PivotInParent(parent);
    const glm::vec3 offset = transform.localPosition();
    glm::mat4 matrix =
        glm::translate(glm::mat4(1.0f), glm::vec3(pivot_point + glm::vec2(offset), offset.z));
    matrix *= glm::mat4_cast(transform.localRotation());
    return glm::scale(matrix, transform.localScale());
}

}  // namespace engine::ui

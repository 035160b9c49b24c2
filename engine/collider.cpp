/*
 * Finds where a ray first meets a box, and which collider of the loaded scenes it meets first.
 * Raycast asks each active, enabled collider for its distance and keeps the smallest.
 */
#include "engine/collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace engine {

std::optional<float> BoxCollider::Intersect(const Ray& ray) const {
    // Slab test in the box's own space; distances are measured back in world space.
    const glm::mat4 to_local = glm::inverse(transform().localToWorldMatrix());
    // A point takes w = 1 and a direction w = 0, so the object's position shifts only the origin.
    const glm::vec3 origin = glm::vec3(to_local * glm::vec4(ray.origin, 1.0f));
    const glm::vec3 direction = glm::vec3(to_local * glm::vec4(ray.direction, 0.0f));
    const glm::vec3 low = center - size * 0.5f;
    const glm::vec3 high = center + size * 0.5f;
    // Starting at 0 discards whatever lies behind the origin and gives distance 0 from inside the
    // box. For a unit box at the origin and a ray from z = -2 along +z, the z slab gives 1.5 and
    // 2.5, so the hit is at 1.5.
    float enter = 0.0f;
    float leave = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this slab would divide by almost zero; it can only hit if it already
        // starts between the two faces.
        if (std::abs(direction[axis]) < 1e-12f) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return std::nullopt;
            continue;
        }
        float near_t = (low[axis] - origin[axis]) / direction[axis];
        float far_t = (high[axis] - origin[axis]) / direction[axis];
        if (near_t > far_t)
            std::swap(near_t, far_t);
        enter = std::max(enter, near_t);
        leave = std::min(leave, far_t);
        if (enter > leave)
            return std::nullopt;
    }
    const glm::vec3 local_hit = origin + direction * enter;
    const glm::vec3 world_hit =
        glm::vec3(transform().localToWorldMatrix() * glm::vec4(local_hit, 1.0f));
    return glm::length(world_hit - ray.origin);
}

std::optional<RaycastHit> Raycast(const SceneManager& scenes, const Ray& ray, float max_distance) {
    std::optional<RaycastHit> nearest;
    for (Collider* collider : scenes.FindObjectsOfType<Collider>()) {
        if (!collider->IsActiveAndEnabled())
            continue;
        const auto distance = collider->Intersect(ray);
        if (!distance || *distance > max_distance)
            continue;
        // Strictly less, so of two equally distant colliders the first one found stays.
        if (!nearest || *distance < nearest->distance)
            nearest = RaycastHit{ray.origin + ray.direction * *distance, *distance, collider};
    }
    return nearest;
}

}  // namespace engine

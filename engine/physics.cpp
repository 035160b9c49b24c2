/*
 * Answers ray queries by testing each active collider and keeping the nearest hit. Raycast hands
 * the world ray to Collider::IntersectRay, which moves it into the object's local space, where the
 * shape's own IntersectLocal finds the entry parameter. That point is carried back to world space
 * to measure the distance, so hits on differently scaled objects can be compared.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/mesh_filter.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

// Slab test of a ray against the box [low, high].
std::optional<float> IntersectBox(glm::vec3 low, glm::vec3 high, glm::vec3 origin,
                                  glm::vec3 direction) {
    // Starting at 0 drops boxes behind the origin and makes a ray that starts inside enter at 0.
    // With a slab from -1 to 1, origin -5 and direction 1, the crossings are 4 and 6, so entry is
    // 4.
    float t_near = 0.0f;
    float t_far = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this slab never crosses its planes, so it misses unless it already
        // lies between them; this also avoids dividing by zero.
        if (std::abs(direction[axis]) < 1e-12f) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return std::nullopt;
            continue;
        }
        float t1 = (low[axis] - origin[axis]) / direction[axis];
        float t2 = (high[axis] - origin[axis]) / direction[axis];
        if (t1 > t2)
            std::swap(t1, t2);
        t_near = std::max(t_near, t1);
        t_far = std::min(t_far, t2);
        if (t_near > t_far)
            return std::nullopt;
    }
    return t_near;
}

}  // namespace

std::optional<float> Collider::IntersectRay(const Ray& world_ray) const {
    const glm::mat4 to_local = glm::inverse(transform().localToWorldMatrix());
    const glm::vec3 origin = glm::vec3(to_local * glm::vec4(world_ray.origin, 1.0f));
    // The w of 0 keeps translation out of the direction. It is left unnormalised: under a scale of
    // 2, a unit direction becomes 0.5 long here.
    const glm::vec3 direction = glm::vec3(to_local * glm::vec4(world_ray.direction, 0.0f));
    const auto t = IntersectLocal(origin, direction);
    if (!t)
        return std::nullopt;
    const glm::vec3 local_hit = origin + direction * *t;
    const glm::vec3 world_hit =
        glm::vec3(transform().localToWorldMatrix() * glm::vec4(local_hit, 1.0f));
    return glm::length(world_hit - world_ray.origin);
}

std::optional<float> BoxCollider::IntersectLocal(glm::vec3 origin, glm::vec3 direction) const {
    // A negative size would swap low and high, and the slab test relies on low being the smaller.
    const glm::vec3 half = glm::abs(size) * 0.5f;
    return IntersectBox(center - half, center + half, origin, direction);
}

std::optional<float> SphereCollider::IntersectLocal(glm::vec3 origin, glm::vec3 direction) const {
    const glm::vec3 to_origin = origin - center;
    // Solves a*t^2 + b*t + c = 0 for the surface crossings. For radius 0.5 and an origin 2 before
    // the centre along a unit direction, a = 1, b = -4 and c = 3.75, giving 1.5 and 2.5.
    const float a = glm::dot(direction, direction);
    const float b = 2.0f * glm::dot(to_origin, direction);
    const float c = glm::dot(to_origin, to_origin) - radius * radius;
    const float discriminant = b * b - 4.0f * a * c;
    if (a <= 0.0f || discriminant < 0.0f)
        return std::nullopt;
    const float root = std::sqrt(discriminant);
    const float t_enter = (-b - root) / (2.0f * a);
    const float t_leave = (-b + root) / (2.0f * a);
    // Leaving before t = 0 means the sphere is wholly behind the origin; an origin inside it gives
    // a negative entry, raised to 0 below.
    if (t_leave < 0.0f)
        return std::nullopt;
    return std::max(t_enter, 0.0f);
}

std::optional<float> MeshCollider::IntersectLocal(glm::vec3 origin, glm::vec3 direction) const {
    const auto* filter = GetComponent<MeshFilter>();
    if (!filter || filter->mesh.vertices.empty())
        return std::nullopt;
    // Uses the stored box, not the triangles, so a ray through a gap in the mesh still hits, and
    // bounds must be recalculated after vertex changes.
    const Bounds& bounds = filter->mesh.bounds;
    return IntersectBox(bounds.min(), bounds.max(), origin, direction);
}

std::optional<RaycastHit> Physics::Raycast(const SceneManager& scenes, const Ray& ray,
                                           float max_distance) {
    std::optional<RaycastHit> nearest;
    for (Collider* collider : scenes.FindObjectsOfType<Collider>()) {
        if (!collider->IsActiveAndEnabled())
            continue;
        const auto distance = collider->IntersectRay(ray);
        if (!distance || *distance > max_distance)
            continue;
        // The strict comparison keeps the first collider found when two are equally far.
        if (!nearest || *distance < nearest->distance)
            nearest = RaycastHit{collider, ray.GetPoint(*distance), *distance};
    }
    return nearest;
}

}  // namespace engine

#pragma once
// Colliders and the ray cast against them: the shapes a ray from the camera can hit (the
// markerless floor, a model's parts). A collider takes part only while it is enabled and its
// object is active in the hierarchy; `enabled` (from Component) is the switch controllers use.
//
//   auto hit = engine::Raycast(runtime().scenes(), camera->ScreenPointToRay(pointer, w, h));
//   if (hit) Move(hit->point);
//
// Not for: physics (no forces, no contacts between colliders).

#include <optional>

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine {

class SceneManager;

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
};

class Collider;

struct RaycastHit {
    glm::vec3 point{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

// Every kind of collider derives from this, so switching "all colliders" finds them all.
class Collider : public Component {
  public:
    // Distance along `ray` (world space) to the first point of this shape, if the ray meets it.
    virtual std::optional<float> Intersect(const Ray& ray) const = 0;
};

// A box of `size` around `center`, in the object's own space (it turns and scales with it).
class BoxCollider : public Collider {
  public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    std::optional<float> Intersect(const Ray& ray) const override;
};

// The nearest hit among the colliders of all loaded scenes within `max_distance`.
std::optional<RaycastHit> Raycast(const SceneManager& scenes, const Ray& ray,
                                  float max_distance = 1.0e6f);

}  // namespace engine

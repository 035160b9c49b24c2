#pragma once
// Colliders and ray queries: which scene object a ray (a tap through the camera) meets first.
// Colliders are shapes in their object's local space, carried by its world pose (position,
// rotation and scale); only enabled colliders on objects active in the hierarchy are hit.
//
//   object.AddComponent<engine::BoxCollider>().size = {2, 1, 2};
//   if (auto hit = engine::Physics::Raycast(runtime().scenes(), ray, 100.0f)) ...
//
// Not for: rigid bodies, contacts or triggers.

#include <optional>

#include <glm/glm.hpp>

#include "engine/camera.h"
#include "engine/component.h"

namespace engine {

class SceneManager;

class Collider : public Component {
  public:
    // Distance along the world ray to where it enters the shape; none when it misses.
    std::optional<float> IntersectRay(const Ray& world_ray) const;

  protected:
    // The entry point on a ray in the object's local space (direction not normalised):
    // the ray parameter t >= 0, or none.
    virtual std::optional<float> IntersectLocal(glm::vec3 origin, glm::vec3 direction) const = 0;
};

// An axis-aligned box in local space.
class BoxCollider : public Collider {
  public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};

  protected:
    std::optional<float> IntersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
};

// A sphere in local space (an ellipsoid under a non-uniform scale).
class SphereCollider : public Collider {
  public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;

  protected:
    std::optional<float> IntersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
};

// The bounds of the object's mesh (its MeshFilter), read at each query; no mesh, no hit.
class MeshCollider : public Collider {
  protected:
    std::optional<float> IntersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
};

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    float distance = 0.0f;
};

class Physics {
  public:
    // The nearest collider of the loaded scenes that the ray meets within `max_distance`.
    static std::optional<RaycastHit> Raycast(const SceneManager& scenes, const Ray& ray,
                                             float max_distance);
};

}  // namespace engine

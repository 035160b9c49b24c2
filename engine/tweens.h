#pragma once
// Tweens: easing an object's local rotation toward target Euler angles over a duration
// (ease-out quadratic), stepped by the runtime after LateUpdate each frame.
//
//   runtime().tweens().RotateTo(ARlogo->transform(), {0, 0, -90}, 0.5f);
//
// A controller may call RotateTo every frame with the same target: a running tween with the
// same target keeps going (it is not restarted), so the turn ends on time. A RotateTo with a
// different target replaces the running one, starting from the current angles. Each angle
// turns the short way round; at the end the angles are exactly the target. A tween ends
// quietly when its object is destroyed. Not for: animation curves, positions, colours.

#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/object.h"

namespace engine {

class Transform;

class Tweens {
  public:
    void RotateTo(Transform& transform, glm::vec3 target_euler, float seconds);
    // True while a rotation of this transform is under way.
    bool IsRotating(const Transform& transform) const;
    void Cancel(const Transform& transform);
    std::size_t ActiveCount() const { return rotations_.size(); }

    // Runtime use: advances every tween by `delta` seconds.
    void Step(float delta);

  private:
    struct Rotation {
        Transform* transform;
        std::shared_ptr<Lifetime> lifetime;  // of the transform's object
        glm::vec3 from;
        glm::vec3 to;      // as asked
        glm::vec3 change;  // the short way round, per angle
        float duration;
        float elapsed;
    };
    std::vector<Rotation> rotations_;
};

}  // namespace engine

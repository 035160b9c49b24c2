#pragma once
// Camera: where the scene is seen from, as far as the app asks: its field of view (the AR
// camera's is logged), and the ray from the camera through a point on the screen, for taps
// that pick scene objects (engine/physics.h). The camera looks along its own +z axis, with
// +y up; screen points are in pixels from the bottom-left corner.
// Not for: drawing or projection matrices.

#include <glm/glm.hpp>

#include "engine/component.h"

namespace engine {

class SceneManager;

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, in degrees
    // The camera taps are cast from ("MainCamera" tag of a classic engine).
    bool isMain = true;

    // The ray from the camera's position through `screen_point` on a screen of `screen_size`.
    Ray ScreenPointToRay(glm::vec2 screen_point, glm::vec2 screen_size) const;

    // The first enabled main camera on an active object of the loaded scenes, or nullptr.
    static Camera* Main(const SceneManager& scenes);
};

}  // namespace engine

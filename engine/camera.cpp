/*
 * Turns a screen point into a world-space ray and finds the camera to cast it from.
 */
#include "engine/camera.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace engine {

Ray Camera::ScreenPointToRay(glm::vec2 screen_point, glm::vec2 screen_size) const {
    // Half the height of the view at distance 1: 60 degrees gives tan(30°), about 0.577.
    const float half_height = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = screen_size.y > 0.0f ? screen_size.x / screen_size.y : 1.0f;
    // Maps pixels to -1..1, so the middle of the screen gives 0; an empty screen also yields the
    // straight-ahead ray.
    const glm::vec2 ndc = screen_size.x > 0.0f && screen_size.y > 0.0f
                              ? screen_point / screen_size * 2.0f - 1.0f
                              : glm::vec2(0.0f);
    const glm::vec3 local(ndc.x * half_height * aspect, ndc.y * half_height, 1.0f);
    Ray ray;
    ray.origin = transform().position();
    ray.direction = glm::normalize(transform().rotation() * local);
    return ray;
}

Camera* Camera::Main(const SceneManager& scenes) {
    for (Camera* camera : scenes.FindObjectsOfType<Camera>()) {
        if (camera->isMain && camera->IsActiveAndEnabled())
            return camera;
    }
    return nullptr;
}

}  // namespace engine

#include "engine/camera.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace engine {

Ray Camera::ScreenPointToRay(glm::vec2 screen, int width, int height) const {
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    const float half_height = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float x = (screen.x / w * 2.0f - 1.0f) * half_height * (w / h);
    const float y = (screen.y / h * 2.0f - 1.0f) * half_height;
    const glm::vec3 local = glm::normalize(glm::vec3(x, y, 1.0f));
    const Transform& pose = transform();
    return Ray{pose.position(), glm::normalize(pose.rotation() * local)};
}

Camera* Camera::Main(const SceneManager& scenes) {
    for (Camera* camera : scenes.FindObjectsOfType<Camera>()) {
        if (camera->IsActiveAndEnabled())
            return camera;
    }
    return nullptr;
}

}  // namespace engine

/*
 * Walks an object's components to switch them on or off, and computes a yaw from the camera's
 * position. Both work at once on the object passed in and keep no state.
 */
#include "markerless/utility_helper.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"

void UtilityHelper::EnableRendererColliderCanvas(engine::GameObject& obj, bool on) {
    for (auto* component :
         obj.GetComponentsInChildren<engine::Component>(engine::IncludeInactive::Yes)) {
        if (dynamic_cast<engine::Renderer*>(component) ||
            dynamic_cast<engine::Collider*>(component) ||
            dynamic_cast<engine::ui::Canvas*>(component)) {
            component->enabled = on;
        }
    }
}

void UtilityHelper::RotateTowardCamera(engine::GameObject& obj) {
    const auto* camera = engine::Camera::Main(obj.runtime().scenes());
    if (!camera)
        return;
    glm::vec3 look = camera->transform().position() - obj.transform().position();
    // Dropping the height keeps the content upright however high the camera is.
    look.y = 0.0f;
    if (glm::length(look) < 1e-6f)
        return;
    // Zero yaw faces +z, so a camera offset of (1, 0, 1) gives 45 degrees. Setting the whole
    // rotation also clears any tilt.
    const float yaw = std::atan2(look.x, look.z);
    obj.transform().SetRotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
}

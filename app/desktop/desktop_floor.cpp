/*
 * Finds where a screen point's ray meets a level plane below the main camera and passes the result
 * to the simulated plane tracker. Update does so for the screen's centre, Tap for the tapped
 * point, both while the tracker and finder are on.
 */
#include "app/desktop/desktop_floor.h"

#include "engine/camera.h"
#include "engine/game_object.h"

namespace app {

std::optional<platform::Pose> DesktopFloor::FloorAt(glm::vec2 point, glm::ivec2 screen) const {
    const engine::Camera* camera = engine::Camera::Main(*scenes_);
    if (!camera || screen.x <= 0 || screen.y <= 0)
        return std::nullopt;
    const engine::Ray ray = camera->ScreenPointToRay(point, glm::vec2(screen));
    const float floor_y = camera->gameObject().transform().position().y - height_;
    if (ray.direction.y > -1e-4f)
        return std::nullopt;  // level or upwards: the floor is never met
    // With the floor at 0.3, a ray from 1.5 and a direction of -0.6 in y, the distance is -1.2 /
    // -0.6 = 2. The check above keeps the divisor away from zero.
    const float distance = (floor_y - ray.origin.y) / ray.direction.y;
    platform::Pose pose;
    pose.position = ray.origin + ray.direction * distance;
    return pose;
}

void DesktopFloor::Update(glm::ivec2 screen) {
    if (!plane_->IsPlaneTrackerActive() || !plane_->IsPlaneFinderEnabled())
        return;
    if (auto centre = FloorAt(glm::vec2(screen) * 0.5f, screen))
        plane_->ShowFloor(*centre);
    else
        plane_->HideFloor();
}

void DesktopFloor::Tap(glm::vec2 point, glm::ivec2 screen) {
    if (plane_->IsPlaneTrackerActive() && plane_->IsPlaneFinderEnabled())
        plane_->TapFloor(FloorAt(point, screen));
}

}  // namespace app

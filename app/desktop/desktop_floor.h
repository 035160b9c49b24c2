#pragma once
// DesktopFloor: the floor markerless placement finds in a window — a horizontal plane a fixed
// height (the settings' floor_height) below the AR camera, met by rays from the camera through
// the screen. While the plane finder looks, the point under the screen's centre is its
// automatic hit (the preview follows it); a tap off the interface is an interactive hit where
// the ray meets the floor, or a miss when the ray runs above the horizon. Dragging, pinching
// and turning then work on the placed model through the touches themselves.
//
// Not for: image targets (the vision tracker), or deciding what a hit does (the markerless
// scene's controllers do).

#include <glm/glm.hpp>
#include <optional>

#include "engine/scene_manager.h"
#include "platform/ar_ground_plane.h"
#include "platform/sim/sim_ar_ground_plane.h"

namespace app {

class DesktopFloor {
  public:
    DesktopFloor(engine::SceneManager& scenes, platform::SimArGroundPlane& plane,
                 double height_metres)
        : scenes_(&scenes), plane_(&plane), height_(static_cast<float>(height_metres)) {}

    // Each frame, before the services are pumped.
    void Update(glm::ivec2 screen);
    // A tap at `point` (screen pixels from the lower left) that no control took.
    void Tap(glm::vec2 point, glm::ivec2 screen);

    // Where the ray through `point` meets the floor, if it does (in front of the camera).
    std::optional<platform::Pose> FloorAt(glm::vec2 point, glm::ivec2 screen) const;

  private:
    engine::SceneManager* scenes_;
    platform::SimArGroundPlane* plane_;
    float height_;
};

}  // namespace app

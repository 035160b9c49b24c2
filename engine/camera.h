#pragma once
// Camera: the viewpoint the screen shows, for turning a screen point into a ray into the scene
// (what the reader's finger points at). Its object's Transform is the pose; it looks along its
// local +z with +y up. Data and projection only; drawing comes later.
//
// The main camera is the first enabled camera active in the hierarchy of the loaded scenes.

#include <glm/glm.hpp>

#include "engine/collider.h"
#include "engine/component.h"

namespace engine {

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, in degrees

    // The ray from the camera through `screen` (pixels, origin bottom left) on a screen of
    // `width` × `height` pixels.
    Ray ScreenPointToRay(glm::vec2 screen, int width, int height) const;

    // The main camera of the loaded scenes, or nullptr.
    static Camera* Main(const SceneManager& scenes);
};

}  // namespace engine

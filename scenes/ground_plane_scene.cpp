// The markerless placement scene.
#include "scenes/app_scenes.h"

namespace scenes {

void BuildGroundPlaneScene(engine::Scene& scene) {
    scene.CreateGameObject("GroundPlaneRoot");
}

}  // namespace scenes

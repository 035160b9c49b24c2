// The scanner scene's device objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildDeviceObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireDevice(engine::Scene& /*scene*/) {}

}  // namespace scenes

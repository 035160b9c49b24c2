// The scanner scene's tracking objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildTrackingObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireTracking(engine::Scene& /*scene*/) {}

}  // namespace scenes

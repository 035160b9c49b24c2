// The scanner scene's core objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildCoreObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireCore(engine::Scene& /*scene*/) {}

}  // namespace scenes

// The scanner scene's accounts objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildAccountObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireAccounts(engine::Scene& /*scene*/) {}

}  // namespace scenes

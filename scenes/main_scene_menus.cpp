// The scanner scene's menus objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildMenuObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireMenus(engine::Scene& /*scene*/) {}

}  // namespace scenes

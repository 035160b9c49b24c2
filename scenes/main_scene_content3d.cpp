// The scanner scene's content3d objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildContent3dObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireContent3d(engine::Scene& /*scene*/) {}

}  // namespace scenes

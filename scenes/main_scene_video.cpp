// The scanner scene's video objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildVideoObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireVideo(engine::Scene& /*scene*/) {}

}  // namespace scenes

// The scanner scene's leads objects and controllers.
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildLeadObjects(engine::Scene& /*scene*/, MainSceneRoots& /*roots*/) {}

void WireLeads(engine::Scene& /*scene*/) {}

}  // namespace scenes

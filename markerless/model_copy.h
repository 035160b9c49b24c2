#pragma once
// A copy of a downloaded model for the floor: names, active flags, local poses, meshes,
// renderers and box colliders of the whole tree. Stand-in until the 3D view's model copy is
// shared; other components are not copied.

#include "engine/game_object.h"

namespace markerless {

engine::GameObject& CopyModelTree(const engine::GameObject& model, engine::Transform* parent);

}  // namespace markerless

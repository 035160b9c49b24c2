#pragma once
// ModelCollider: the box a model part can be hit in, taken from its mesh's bounds (in the
// part's own space). Every mesh part of a model loaded from a bundle carries one, so a tap on
// the part can find it; `enabled` (from Component) switches it off.
//
// Stand-in until the engine's colliders (BoxCollider and the raycast) are the one kind every
// subsystem uses: data only, no hit testing of its own.

#include "engine/component.h"
#include "engine/mesh.h"

namespace content3d {

class ModelCollider : public engine::Component {
  public:
    engine::Bounds bounds;
};

}  // namespace content3d

#pragma once
// Tests of one subsystem run the whole scanner scene, whose other parts may still be empty.
// AddMissingControllers gives the scene an AppManager and an AudioManager when no part built
// one, so calls into them land (their placeholders log what they were asked). Call it after
// World::Start() and before the next frame: the scene's components start in that frame.

#include "tests/support/world.h"

namespace test_support {

void AddMissingControllers(World& world);

}  // namespace test_support

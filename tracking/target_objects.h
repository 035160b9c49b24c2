#pragma once
// The scene's copy of the tracker's target list (what an AR SDK's state manager does): every
// target the tracker knows from a loaded dataset gets a scene object carrying an
// ArTargetBehaviour. Objects made here are roots of `scene` named "New Game Object", the
// engine's default name, until their owner (the device-database loader) renames them.
//
// Not for: targets placed in the scene by its builder (dataset 0), which have their objects.

#include <vector>

#include "engine/scene.h"
#include "platform/ar_tracker.h"
#include "tracking/ar_target_behaviour.h"

namespace tracking {

inline constexpr const char* kNewGameObjectName = "New Game Object";

// Makes the missing objects, then returns the behaviour of every dataset target in the
// tracker's order (the order the targets became known).
std::vector<ArTargetBehaviour*> SyncTargetObjects(engine::Scene& scene,
                                                  const platform::ArTracker& tracker);

}  // namespace tracking

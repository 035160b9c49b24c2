/*
 * Pairs the tracker's targets with the scene's ArTargetBehaviour objects, creating an object for a
 * target that has none. The result follows the tracker's order and mixes old and new objects.
 */
#include "tracking/target_objects.h"

#include "engine/game_object.h"

namespace tracking {
namespace {

ArTargetBehaviour* FindBehaviour(const std::vector<ArTargetBehaviour*>& behaviours,
                                 const platform::ArTarget& target) {
    for (ArTargetBehaviour* behaviour : behaviours) {
        // The name alone is not enough: the same page in two datasets needs two objects.
        if (behaviour->TargetKey() == target.name && behaviour->Dataset() == target.dataset)
            return behaviour;
    }
    return nullptr;
}

std::vector<ArTargetBehaviour*> SceneBehaviours(const engine::Scene& scene) {
    std::vector<ArTargetBehaviour*> found;
    for (engine::GameObject* object : scene.AllObjects()) {
        // An object awaiting destruction is passed over, so its target gets a new object instead
        // of one about to vanish.
        if (object->IsDestroyRequested())
            continue;
        if (auto* behaviour = object->GetComponent<ArTargetBehaviour>())
            found.push_back(behaviour);
    }
    return found;
}

}  // namespace

std::vector<ArTargetBehaviour*> SyncTargetObjects(engine::Scene& scene,
                                                  const platform::ArTracker& tracker) {
    const auto existing = SceneBehaviours(scene);
    std::vector<ArTargetBehaviour*> ordered;
    for (const auto& target : tracker.Targets()) {
        // Targets with dataset 0 get no object here and do not appear in the result.
        if (target.dataset == 0)
            continue;
        ArTargetBehaviour* behaviour = FindBehaviour(existing, target);
        if (!behaviour) {
            // The placeholder name is how the loader recognises an object it has yet to name and
            // wire.
            engine::GameObject& object = scene.CreateGameObject(kNewGameObjectName);
            behaviour =
                &object.AddComponent<ArTargetBehaviour>(target.name, target.kind, target.dataset);
        }
        ordered.push_back(behaviour);
    }
    return ordered;
}

}  // namespace tracking

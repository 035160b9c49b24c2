// The scanner scene's tracking objects and controllers. Stand-in until the tracking part
// lands: the cloud template target with its status handler.
#include "scenes/main_scene_parts.h"
#include "tracking/cloud_reco_trackable_event_handler.h"

namespace scenes {

void BuildTrackingObjects(engine::Scene& scene, MainSceneRoots& /*roots*/) {
    scene.CreateGameObject("ImageTarget").AddComponent<CloudRecoTrackableEventHandler>();
}

void WireTracking(engine::Scene& /*scene*/) {}

}  // namespace scenes

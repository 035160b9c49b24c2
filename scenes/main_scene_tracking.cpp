// The scanner scene's tracking objects and controllers: the cloud recogniser with its result
// handler, the cloud template target with its status handler, the device-database loader and
// the tracker switch with its start and stop controls.
#include "engine/ref.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"
#include "tracking/ar_target_behaviour.h"
#include "tracking/cloud_reco_event_handler.h"
#include "tracking/cloud_reco_trackable_event_handler.h"
#include "tracking/cloud_recognition.h"
#include "tracking/dynamic_data_set_loader.h"
#include "tracking/start_tracker.h"

namespace scenes {
namespace {

void BuildCloudRecognition(engine::Scene& scene) {
    engine::GameObject& template_object = scene.CreateGameObject("ImageTarget");
    auto& template_target =
        template_object.AddComponent<ArTargetBehaviour>("ImageTarget", platform::TargetKind::Image);
    template_object.AddComponent<CloudRecoTrackableEventHandler>();

    engine::GameObject& cloud = scene.CreateGameObject("CloudRecognition");
    cloud.AddComponent<CloudRecognition>();
    auto& handler = cloud.AddComponent<CloudRecoEventHandler>();
    Bind(handler.ImageTargetTemplate, template_target, "CloudRecoEventHandler.ImageTargetTemplate");
}

void BuildTrackerSwitch(engine::Scene& scene) {
    engine::GameObject& holder = scene.CreateGameObject("StartTracker");
    engine::Ref<StartTracker> tracker_switch = holder.AddComponent<StartTracker>();
    BindClick(scene.CreateGameObject("btnStartTracker", &holder.transform()),
              "StartTracker.Start_Tracker", [tracker_switch] { tracker_switch->Start_Tracker(); });
    BindClick(scene.CreateGameObject("btnStopTracker", &holder.transform()),
              "StartTracker.Stop_Tracker", [tracker_switch] { tracker_switch->Stop_Tracker(); });
}

}  // namespace

void BuildTrackingObjects(engine::Scene& scene, MainSceneRoots& /*roots*/) {
    BuildCloudRecognition(scene);
    scene.CreateGameObject("DynamicDataSetLoader").AddComponent<DynamicDataSetLoader>();
    BuildTrackerSwitch(scene);
}

// Every tracking reference stays inside this part.
void WireTracking(engine::Scene& /*scene*/) {}

}  // namespace scenes

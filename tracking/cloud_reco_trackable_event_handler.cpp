/*
 * Ties the cloud template target's status to the search: while a page is held the finder is
 * stopped, and any other status clears its results and starts it again. The handler registers with
 * the ArTargetBehaviour on its own object and keeps that behaviour in mTrackableBehaviour, which
 * the status call reads for the page name and OnDestroy uses to unregister.
 */
#include "tracking/cloud_reco_trackable_event_handler.h"

#include "engine/log.h"
#include "scanner/app_manager.h"

void CloudRecoTrackableEventHandler::Start() {
    StartTracking();
}

void CloudRecoTrackableEventHandler::OnDestroy() {
    if (auto* behaviour = mTrackableBehaviour.TryGet())
        behaviour->UnregisterTrackableEventHandler(*this);
}

void CloudRecoTrackableEventHandler::StartTracking() {
    if (auto* behaviour = GetComponent<ArTargetBehaviour>()) {
        mTrackableBehaviour = *behaviour;
        behaviour->RegisterTrackableEventHandler(*this);
    }
}

void CloudRecoTrackableEventHandler::StopTracking() {
    engine::Log("CloudReco StopTracking()");
    if (auto* behaviour = GetComponent<ArTargetBehaviour>()) {
        mTrackableBehaviour = *behaviour;
        behaviour->UnregisterTrackableEventHandler(*this);
    }
}

void CloudRecoTrackableEventHandler::OnTrackableStateChanged(
    platform::TargetStatus /*previousStatus*/, platform::TargetStatus newStatus) {
    auto& finder = Service<platform::ArTracker>();
    AppManager& app = *AppManager::Instance;
    if (platform::IsFound(newStatus)) {
        const std::string target_name = mTrackableBehaviour->TrackableName();
        // These fields are set before OnTrackingFound, so the call already sees cloud content and
        // the current name.
        app.isCylinder = false;
        app.isCloudData = true;
        app.assets_name = target_name;
        app.OnTrackingFound(target_name);
        finder.StopCloudRecognition();
        engine::Log("Found");
        return;
    }
    engine::Log("Lost");
    app.OnTrackingLost();
    // Cleared before the restart, so the new search does not begin with the old results.
    finder.ClearCloudResults();
    finder.StartCloudRecognition();
}

/*
 * Follows the trackable on its own object and alternates between holding a found target and
 * searching for the next. Start registers the handler, and the status changes then drive
 * everything: a found status fills the shared FoundTarget, reports the name and stops the finder,
 * while any other status reports the loss and restarts the search.
 */
#include "tracking/cloud_reco_trackable_event_handler.h"

#include "core/scanner_link.h"
#include "engine/log.h"

void CloudRecoTrackableEventHandler::Start() {
    StartTracking();
}

void CloudRecoTrackableEventHandler::OnDestroy() {
    // The reference stays empty when Start found no ArTargetBehaviour, so it is tested before use.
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
    FoundTarget& app = ScannerLink::Target();
    if (platform::IsFound(newStatus)) {
        const std::string target_name = mTrackableBehaviour->TrackableName();
        // The shared target is filled before the report, so listeners reading it see this page.
        app.isCylinder = false;
        app.isCloudData = true;
        app.assets_name = target_name;
        ScannerLink::Report(ScannerLink::Events().trackingFound, target_name);
        finder.StopCloudRecognition();
        engine::Log("Found");
        return;
    }
    engine::Log("Lost");
    ScannerLink::Report(ScannerLink::Events().trackingLost);
    finder.ClearCloudResults();
    finder.StartCloudRecognition();
}

#include "tracking/cloud_reco_trackable_event_handler.h"

#include "engine/log.h"

void CloudRecoTrackableEventHandler::StopTracking() {
    engine::Log("CloudReco StopTracking()");
}
void CloudRecoTrackableEventHandler::StartTracking() {
    engine::Log("CloudReco StartTracking()");
}

/*
 * Translates the status changes of one target into reports and events. Each change is recorded
 * first and then split into found and not found; images go out through ScannerLink and the video
 * manager, cylinders through this object's own events. OnNotFound reads the recorded statuses, so
 * they must be stored before it runs.
 */
#include "tracking/custom_trackable_event_handler.h"

#include "core/constant.h"
#include "core/scanner_link.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "video/video_play_manager.h"

using platform::TargetStatus;

void CustomTrackableEventHandler::Start() {
    if (auto* behaviour = GetComponent<ArTargetBehaviour>()) {
        mTrackableBehaviour = *behaviour;
        behaviour->RegisterTrackableEventHandler(*this);
    }
}

void CustomTrackableEventHandler::OnDestroy() {
    if (auto* behaviour = mTrackableBehaviour.TryGet())
        behaviour->UnregisterTrackableEventHandler(*this);
}

void CustomTrackableEventHandler::OnTrackableStateChanged(TargetStatus previousStatus,
                                                          TargetStatus newStatus) {
    m_PreviousStatus = previousStatus;
    m_NewStatus = newStatus;
    const std::string target_name = mTrackableBehaviour->TrackableName();
    engine::Log("Trackable " + target_name + " " + platform::ToString(newStatus) + " -- " +
                mTrackableBehaviour->StatusDetail());
    if (!platform::IsFound(newStatus)) {
        OnNotFound(target_name);
        return;
    }
    // The cloud handler sets this shared flag to true, so each find here has to set it back.
    ScannerLink::Target().isCloudData = false;
    if (mTrackableBehaviour->IsImageTarget())
        OnImageFound(target_name);
    if (mTrackableBehaviour->IsCylinderTarget())
        OnCylinderFound(target_name);
}

void CustomTrackableEventHandler::OnImageFound(const std::string& target_name) {
    engine::Log("THIS IS AN IMAGE");
    // A target named "page7" gives "Video/page7.mp4", so the video file must carry the target's
    // name.
    const std::string url = core::ContentFileUrl("Video/" + target_name + ".mp4");
    engine::Log("URL " + url);
    FoundTarget& app = ScannerLink::Target();
    app.assets_url = url;
    app.isCylinder = false;
    app.assets_name = target_name;
    // The attach point and the fields above are set before the report, because its listeners may
    // read them at once.
    VideoPlayManager::Instance->_ImageRecoTarget = gameObject();
    ScannerLink::Report(ScannerLink::Events().trackingFound, target_name);
}

void CustomTrackableEventHandler::OnCylinderFound(const std::string& target_name) {
    const platform::CylinderDimensions size = mTrackableBehaviour->Cylinder();
    trackingFoundEvent.Invoke(name(), "trackingFoundEvent", target_name, true);
    // All three sizes are floats, so a swapped order would still compile and describe a wrong
    // shape.
    trackingFoundEventCylinder.Invoke(name(), "trackingFoundEventCylinder", gameObject(),
                                      size.side_length, size.bottom_diameter, size.top_diameter);
}

void CustomTrackableEventHandler::OnNotFound(const std::string& target_name) {
    // The test looks at one step only: Tracked to NoPose raises the event, but a target that
    // passes through another status on the way does not.
    if (m_PreviousStatus == TargetStatus::Tracked && m_NewStatus == TargetStatus::NoPose) {
        engine::Log("CUSTOM1 tracking lost");
        trackingLostEvent.Invoke(name(), "trackingLostEvent", target_name, true);
        return;
    }
    engine::Log("CUSTOM2 tracking lost");
}

/*
 * Simulates ground-plane tracking by keeping a few switches and a queue of events that Pump
 * delivers. App calls change the switches at once and are mostly logged as text, while the events
 * they cause wait in the queue along with those of the scenario. Each pump first announces the
 * session, then empties the queue, then reports settled tracking, and last raises an automatic hit
 * if one is due. Time comes only from the injected clock, so nothing settles or repeats unless
 * that clock moves and Pump is called.
 */
#include "platform/sim/sim_ar_ground_plane.h"

namespace platform {

bool SimArGroundPlane::StartDevicePose() {
    calls_.emplace_back("StartDevicePose");
    // The attempt is already in the call list, so a refused start can still be observed.
    if (!has_device_pose_tracker)
        return false;
    device_pose_active_ = true;
    queued_.push_back([this] {
        device_pose_started_.Raise();
        pose_status_changed_.Raise(PoseStatus::Limited, PoseStatusDetail::Initializing);
    });
    // Counted from this call, not from the next pump. Even with a delay of 0, Limited goes out
    // before Tracked, because Pump empties the queue before it looks at this time.
    settles_at_ = clock_() + tracking_settles_after;
    return true;
}

void SimArGroundPlane::StopDevicePose() {
    Record("StopDevicePose", device_pose_active_, false);
    // Without this, a later pump would report Tracked for a stopped tracker. Events already queued
    // are still delivered.
    settles_at_.reset();
}

void SimArGroundPlane::ResetDevicePose() {
    calls_.emplace_back("ResetDevicePose");
    if (!device_pose_active_)
        return;
    queued_.push_back([this] {
        pose_status_changed_.Raise(PoseStatus::Limited, PoseStatusDetail::Initializing);
    });
    // Restarts the wait: with a delay of 0.5, a start at 10.0 and a reset at 10.3 give Tracked at
    // 10.8.
    settles_at_ = clock_() + tracking_settles_after;
}

bool SimArGroundPlane::StartPlaneTracker() {
    calls_.emplace_back("StartPlaneTracker");
    plane_active_ = has_plane_tracker;
    return plane_active_;
}

void SimArGroundPlane::StopPlaneTracker() {
    Record("StopPlaneTracker", plane_active_, false);
}

void SimArGroundPlane::SetHitTestMode(HitTestMode mode) {
    calls_.push_back(mode == HitTestMode::Automatic ? "SetHitTestMode Automatic"
                                                    : "SetHitTestMode Interactive");
    hit_mode_ = mode;
}

void SimArGroundPlane::AnchorAtHit(std::string_view anchor, const HitResult& hit) {
    calls_.push_back("AnchorAtHit " + std::string(anchor));
    anchors_[std::string(anchor)] = hit.pose;
}

void SimArGroundPlane::AnchorAtPose(std::string_view anchor, const Pose& pose) {
    calls_.push_back("AnchorAtPose " + std::string(anchor));
    anchors_[std::string(anchor)] = pose;
}

void SimArGroundPlane::RemoveAnchor(std::string_view anchor) {
    auto found = anchors_.find(anchor);
    if (found != anchors_.end())
        anchors_.erase(found);
}

std::optional<Pose> SimArGroundPlane::AnchorPose(std::string_view anchor) const {
    auto found = anchors_.find(anchor);
    if (found == anchors_.end())
        return std::nullopt;
    return found->second;
}

std::optional<Pose> SimArGroundPlane::DevicePose() const {
    if (!device_pose_active_)
        return std::nullopt;
    return device_pose;
}

void SimArGroundPlane::TapFloor(std::optional<Pose> hit) {
    queued_.push_back([this, hit] {
        // Tested at delivery, so a tap is lost if the plane tracker or finder is switched off
        // between the tap and the pump.
        if (!plane_active_ || !plane_finder_)
            return;
        if (!hit) {
            interactive_hit_.Raise(nullptr);
            return;
        }
        // Lives only for the duration of the Raise, so a handler must copy the hit if it wants to
        // keep it.
        const HitResult result{*hit};
        interactive_hit_.Raise(&result);
    });
}

void SimArGroundPlane::PlaceInMidAir(const Pose& pose) {
    queued_.push_back([this, pose] {
        if (device_pose_active_ && mid_air_)
            mid_air_pose_.Raise(pose);
    });
}

void SimArGroundPlane::SetPoseStatus(PoseStatus status, PoseStatusDetail detail) {
    queued_.push_back([this, status, detail] { pose_status_changed_.Raise(status, detail); });
}

void SimArGroundPlane::Pause(bool paused) {
    queued_.push_back([this, paused] { paused_.Raise(paused); });
}

void SimArGroundPlane::Pump() {
    RaiseStartedWhenListened();
    // The queue is taken out before it runs. A handler may then queue more events without
    // disturbing this loop, and those wait for the next pump.
    auto queued = std::move(queued_);
    queued_.clear();
    for (auto& raise : queued)
        raise();
    const double now = clock_();
    if (settles_at_ && now >= *settles_at_) {
        // Cleared before raising, so that a handler which resets the device pose keeps the new
        // settling time it has just set.
        settles_at_.reset();
        pose_status_changed_.Raise(PoseStatus::Tracked, PoseStatusDetail::Normal);
    }
    RaiseAutomaticHitWhenDue(now);
}

void SimArGroundPlane::Record(const char* call, bool& flag, bool value) {
    calls_.emplace_back(call);
    flag = value;
}

void SimArGroundPlane::RaiseStartedWhenListened() {
    // Noticed only during a pump: if the last listener goes and another arrives between two pumps,
    // the session is not announced again.
    if (started_.Count() == 0) {
        session_announced_ = false;
        return;
    }
    if (session_announced_)
        return;
    session_announced_ = true;
    started_.Raise();
}

void SimArGroundPlane::RaiseAutomaticHitWhenDue(double now) {
    // The hit mode is empty until SetHitTestMode is called, and an empty optional differs from
    // Automatic, so no automatic hits come before then.
    if (!floor_ || !plane_active_ || !plane_finder_ || hit_mode_ != HitTestMode::Automatic)
        return;
    // The last hit time starts far in the past, so the first hit is immediate. With an interval of
    // 0.5 and a hit at 10.0, a pump at 10.4 is skipped and one at 10.5 raises.
    if (now - last_automatic_hit_ < automatic_hit_interval)
        return;
    last_automatic_hit_ = now;
    automatic_hit_.Raise(HitResult{*floor_});
}

}  // namespace platform

#pragma once
// The simulated ground-plane tracker: the device pose tracker, the plane tracker with its
// finder, the mid-air positioner and anchors, driven by a test or scenario and pumped once a
// frame on the runtime's clock.
//
// What the phone does by itself, once pumped:
// - the AR session starts ("Started") on the first pump after an app component listens for
//   it, and again after every listener has gone and a new one comes (a new scene);
// - StartDevicePose reports "DevicePoseStarted" and the pose statuses Limited/Initializing,
//   then Tracked/Normal `tracking_settles_after` seconds later;
// - while the plane tracker runs, the finder is enabled and the floor is in view
//   (`ShowFloor`), an automatic hit is raised every `automatic_hit_interval` seconds (0: every
//   frame), at the point of the floor under the centre of the screen.
// What the scenario does: ShowFloor/HideFloor, TapFloor (a tap's interactive hit, or a tap
// that finds no floor), PlaceInMidAir (a mid-air pose, only while the positioner is enabled),
// SetPoseStatus, Pause (the app's own pause and resume also reach it). A device without plane
// tracking: has_plane_tracker = false. Every call the app makes is recorded (Calls()).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/ar_ground_plane.h"

namespace platform {

class SimArGroundPlane final : public ArGroundPlane,
                               public engine::Pumpable,
                               public engine::PauseFollower {
  public:
    explicit SimArGroundPlane(std::function<double()> clock = [] { return 0.0; })
        : clock_(std::move(clock)) {}

    bool has_device_pose_tracker = true;
    bool has_plane_tracker = true;
    double automatic_hit_interval = 0.0;
    double tracking_settles_after = 0.5;
    // Held 1.4 m above the floor, looking 45 degrees down.
    Pose device_pose{{0.0f, 1.4f, 0.0f}, {0.9238795f, 0.3826834f, 0.0f, 0.0f}};

    // --- the app's side ---
    bool HasDevicePoseTracker() const override { return has_device_pose_tracker; }
    bool HasPlaneTracker() const override { return has_plane_tracker; }
    bool IsDevicePoseActive() const override { return device_pose_active_; }
    bool StartDevicePose() override;
    void StopDevicePose() override;
    void ResetDevicePose() override;
    bool IsPlaneTrackerActive() const override { return plane_active_; }
    bool StartPlaneTracker() override;
    void StopPlaneTracker() override;
    void SetHitTestMode(HitTestMode mode) override;
    void EnablePlaneFinder() override { Record("EnablePlaneFinder", plane_finder_, true); }
    void DisablePlaneFinder() override { Record("DisablePlaneFinder", plane_finder_, false); }
    void EnableMidAirPositioner() override { Record("EnableMidAirPositioner", mid_air_, true); }
    void DisableMidAirPositioner() override { Record("DisableMidAirPositioner", mid_air_, false); }
    void AnchorAtHit(std::string_view anchor, const HitResult& hit) override;
    void AnchorAtPose(std::string_view anchor, const Pose& pose) override;
    void RemoveAnchor(std::string_view anchor) override;
    std::optional<Pose> AnchorPose(std::string_view anchor) const override;
    bool AnyAnchorActive() const override { return !anchors_.empty(); }
    std::optional<Pose> DevicePose() const override;

    void Pump() override;
    // The AR session pauses and resumes with the app (reported at the next pump).
    void OnAppPaused(bool paused) override { Pause(paused); }

    // --- the scenario's side (raised at the next pump) ---
    // The floor point under the centre of the screen; automatic hits follow it.
    void ShowFloor(const Pose& centre_hit) { floor_ = centre_hit; }
    void HideFloor() { floor_.reset(); }
    // A tap on the screen: its floor hit, or none when the tap found no floor.
    void TapFloor(std::optional<Pose> hit);
    void PlaceInMidAir(const Pose& pose);
    void SetPoseStatus(PoseStatus status, PoseStatusDetail detail);
    void Pause(bool paused);

    // Raise at once (for tests that drive the events themselves).
    void RaiseStarted() { started_.Raise(); }
    void RaisePaused(bool paused) { paused_.Raise(paused); }
    void RaiseDevicePoseStarted() { device_pose_started_.Raise(); }
    void RaisePoseStatus(PoseStatus status, PoseStatusDetail detail) {
        pose_status_changed_.Raise(status, detail);
    }
    void RaiseAutomaticHit(const HitResult& hit) { automatic_hit_.Raise(hit); }
    void RaiseTap(const HitResult* hit) { interactive_hit_.Raise(hit); }
    void RaiseMidAirPose(const Pose& pose) { mid_air_pose_.Raise(pose); }

    bool IsPlaneFinderEnabled() const { return plane_finder_; }
    bool IsMidAirPositionerEnabled() const { return mid_air_; }
    std::optional<HitTestMode> HitMode() const { return hit_mode_; }
    const std::vector<std::string>& Calls() const { return calls_; }
    // Drops the calls recorded so far (a long run's observer keeps what it needs itself).
    void ForgetCalls() { calls_.clear(); }

  private:
    void Record(const char* call, bool& flag, bool value);
    void RaiseStartedWhenListened();
    void RaiseAutomaticHitWhenDue(double now);

    std::function<double()> clock_;
    std::vector<std::function<void()>> queued_;
    std::vector<std::string> calls_;
    std::map<std::string, Pose, std::less<>> anchors_;
    std::optional<Pose> floor_;
    std::optional<HitTestMode> hit_mode_;
    std::optional<double> settles_at_;
    double last_automatic_hit_ = -1.0e9;
    bool session_announced_ = false;
    bool device_pose_active_ = false;
    bool plane_active_ = false;
    bool plane_finder_ = true;
    bool mid_air_ = false;
};

}  // namespace platform

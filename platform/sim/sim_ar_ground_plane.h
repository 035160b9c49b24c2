#pragma once
// The simulated ground-plane tracker, a first cut for the markerless engineer to complete:
// trackers present and active as the scenario says, hits and poses it raises, anchors kept
// by name, and a record of the app's calls.

#include <map>
#include <string>
#include <vector>

#include "platform/ar_ground_plane.h"

namespace platform {

class SimArGroundPlane final : public ArGroundPlane {
  public:
    bool has_device_pose_tracker = true;
    bool has_plane_tracker = true;

    bool HasDevicePoseTracker() const override { return has_device_pose_tracker; }
    bool HasPlaneTracker() const override { return has_plane_tracker; }
    bool IsDevicePoseActive() const override { return device_pose_active_; }
    bool StartDevicePose() override {
        calls_.emplace_back("StartDevicePose");
        device_pose_active_ = has_device_pose_tracker;
        return device_pose_active_;
    }
    void StopDevicePose() override { Record("StopDevicePose", device_pose_active_, false); }
    void ResetDevicePose() override { calls_.emplace_back("ResetDevicePose"); }
    bool IsPlaneTrackerActive() const override { return plane_active_; }
    bool StartPlaneTracker() override {
        calls_.emplace_back("StartPlaneTracker");
        plane_active_ = has_plane_tracker;
        return plane_active_;
    }
    void StopPlaneTracker() override { Record("StopPlaneTracker", plane_active_, false); }
    void SetHitTestMode(HitTestMode mode) override {
        calls_.push_back(mode == HitTestMode::Automatic ? "SetHitTestMode Automatic"
                                                        : "SetHitTestMode Interactive");
    }
    void EnablePlaneFinder() override { Record("EnablePlaneFinder", plane_finder_, true); }
    void DisablePlaneFinder() override { Record("DisablePlaneFinder", plane_finder_, false); }
    void EnableMidAirPositioner() override { Record("EnableMidAirPositioner", mid_air_, true); }
    void DisableMidAirPositioner() override { Record("DisableMidAirPositioner", mid_air_, false); }
    void AnchorAtHit(std::string_view anchor, const HitResult& hit) override {
        anchors_[std::string(anchor)] = hit.pose;
    }
    void AnchorAtPose(std::string_view anchor, const Pose& pose) override {
        anchors_[std::string(anchor)] = pose;
    }
    void RemoveAnchor(std::string_view anchor) override { anchors_.erase(std::string(anchor)); }
    std::optional<Pose> AnchorPose(std::string_view anchor) const override {
        auto it = anchors_.find(std::string(anchor));
        if (it == anchors_.end())
            return std::nullopt;
        return it->second;
    }
    bool AnyAnchorActive() const override { return !anchors_.empty(); }

    // Scenario side.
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
    const std::vector<std::string>& Calls() const { return calls_; }

  private:
    void Record(const char* call, bool& flag, bool value) {
        calls_.emplace_back(call);
        flag = value;
    }

    std::vector<std::string> calls_;
    std::map<std::string, Pose> anchors_;
    bool device_pose_active_ = false;
    bool plane_active_ = false;
    bool plane_finder_ = true;
    bool mid_air_ = false;
};

}  // namespace platform

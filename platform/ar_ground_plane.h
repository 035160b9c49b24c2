#pragma once
// Markerless placement on the AR tracker: the device pose tracker, the plane tracker with its
// finder (automatic hits while the camera sees the floor, interactive hits on a tap), the
// mid-air positioner, and anchors that hold content at a hit or a pose. Events are raised on
// the main thread from the implementation's Pump().
//
// Not for: moving scene objects (the markerless subsystem parents its content to an anchor
// and reads AnchorPose); image targets (platform/ar_tracker.h).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/signal.h"

namespace platform {

enum class HitTestMode { Automatic, Interactive };
enum class PoseStatus { NoPose, Limited, Tracked, ExtendedTracked };
enum class PoseStatusDetail {
    Normal,
    Initializing,
    ExcessiveMotion,
    InsufficientFeatures,
    Relocalizing,
    Unknown
};

// Names for log lines ("Tracked", "Initializing", ...).
inline std::string_view ToString(PoseStatus status) {
    switch (status) {
        case PoseStatus::NoPose:
            return "NoPose";
        case PoseStatus::Limited:
            return "Limited";
        case PoseStatus::Tracked:
            return "Tracked";
        case PoseStatus::ExtendedTracked:
            return "ExtendedTracked";
    }
    return "Unknown";
}
inline std::string_view ToString(PoseStatusDetail detail) {
    switch (detail) {
        case PoseStatusDetail::Normal:
            return "Normal";
        case PoseStatusDetail::Initializing:
            return "Initializing";
        case PoseStatusDetail::ExcessiveMotion:
            return "ExcessiveMotion";
        case PoseStatusDetail::InsufficientFeatures:
            return "InsufficientFeatures";
        case PoseStatusDetail::Relocalizing:
            return "Relocalizing";
        case PoseStatusDetail::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct HitResult {
    Pose pose;
};

class ArGroundPlane {
  public:
    virtual ~ArGroundPlane() = default;

    virtual bool HasDevicePoseTracker() const = 0;
    virtual bool HasPlaneTracker() const = 0;
    virtual bool IsDevicePoseActive() const = 0;
    virtual bool StartDevicePose() = 0;
    virtual void StopDevicePose() = 0;
    virtual void ResetDevicePose() = 0;
    virtual bool IsPlaneTrackerActive() const = 0;
    virtual bool StartPlaneTracker() = 0;
    virtual void StopPlaneTracker() = 0;

    virtual void SetHitTestMode(HitTestMode mode) = 0;
    virtual void EnablePlaneFinder() = 0;
    virtual void DisablePlaneFinder() = 0;
    virtual void EnableMidAirPositioner() = 0;
    virtual void DisableMidAirPositioner() = 0;

    // Anchors by name: creating one under an existing name moves it (no duplicate).
    virtual void AnchorAtHit(std::string_view anchor, const HitResult& hit) = 0;
    virtual void AnchorAtPose(std::string_view anchor, const Pose& pose) = 0;
    virtual void RemoveAnchor(std::string_view anchor) = 0;
    virtual std::optional<Pose> AnchorPose(std::string_view anchor) const = 0;
    virtual bool AnyAnchorActive() const = 0;

    // Where the device (the AR camera) is, while the device pose tracker runs.
    virtual std::optional<Pose> DevicePose() const { return std::nullopt; }

    Signal<>& Started() { return started_; }
    Signal<bool>& Paused() { return paused_; }  // true on pause, false on resume
    Signal<>& DevicePoseStarted() { return device_pose_started_; }
    Signal<PoseStatus, PoseStatusDetail>& PoseStatusChanged() { return pose_status_changed_; }
    Signal<const HitResult&>& AutomaticHit() { return automatic_hit_; }
    // A tap's hit; nullptr when the tap found no floor.
    Signal<const HitResult*>& InteractiveHit() { return interactive_hit_; }
    Signal<const Pose&>& MidAirPose() { return mid_air_pose_; }

  protected:
    Signal<> started_{"ArGroundPlane.Started"};
    Signal<bool> paused_{"ArGroundPlane.Paused"};
    Signal<> device_pose_started_{"ArGroundPlane.DevicePoseStarted"};
    Signal<PoseStatus, PoseStatusDetail> pose_status_changed_{"ArGroundPlane.PoseStatusChanged"};
    Signal<const HitResult&> automatic_hit_{"ArGroundPlane.AutomaticHit"};
    Signal<const HitResult*> interactive_hit_{"ArGroundPlane.InteractiveHit"};
    Signal<const Pose&> mid_air_pose_{"ArGroundPlane.MidAirPose"};
};

}  // namespace platform

#pragma once
// The AR tracker as the scanner uses it: printed pages known from a device database (image
// and cylinder targets) reporting status changes, the cloud recogniser delivering search
// results with metadata, and the AR camera (on/off, focus). Ground-plane placement is in
// platform/ar_ground_plane.h.
//
// Targets are named by their target name (unique within one dataset; a page may be in an
// older and a newer dataset at once). Status changes and cloud results are raised on the main
// thread, and only while the runtime is initialised and the AR camera enabled (cloud results
// only while recognition is running): a camera that is off sees nothing.
//
// Not for: drawing, or the scene objects that carry targets (the tracking subsystem keeps
// those and asks by name).

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/subscription.h"
#include "platform/signal.h"

namespace platform {

// In ascending order, as the tracker reports them.
enum class TargetStatus { NoPose, Limited, Detected, Tracked, ExtendedTracked };
// Detected, tracked or extended tracked.
bool IsFound(TargetStatus status);
// "NO_POSE", "LIMITED", "DETECTED", "TRACKED", "EXTENDED_TRACKED".
const char* ToString(TargetStatus status);

enum class TargetKind { Image, Cylinder };
enum class FocusMode { Normal, ContinuousAuto, TriggerAuto, Infinity, Macro };

struct CylinderDimensions {
    float side_length = 0.0f;
    float top_diameter = 0.0f;
    float bottom_diameter = 0.0f;
};

struct ArTarget {
    std::string name{};
    TargetKind kind = TargetKind::Image;
    TargetStatus status = TargetStatus::NoPose;
    std::string status_detail{};    // the tracker's own words, e.g. "NORMAL", "INITIALIZING"
    CylinderDimensions cylinder{};  // cylinder targets only
    // Image targets: the printed size, in scene units (the pose's units); 0 when not known.
    float width = 0.0f;
    float height = 0.0f;
    int dataset = 0;  // the dataset that brought it; 0 = placed in the scene
    // The cloud template target only: the target name of the recognised page tracked on it
    // ("" until a search result is tracked).
    std::string tracked_page{};
};

struct TargetStatusChange {
    std::string target{};
    TargetStatus previous = TargetStatus::NoPose;
    TargetStatus current = TargetStatus::NoPose;
    std::string status_detail{};
    int dataset = 0;  // of the target that changed (names may repeat across datasets)
};

struct CloudSearchResult {
    std::string target_name{};
    std::optional<std::string> metadata{};  // none when the page carries no metadata
};

// Where a found target is in a camera frame: its picture's top-left, top-right, bottom-right
// and bottom-left corners in frame pixels, and its pose (16 numbers, column-major 4x4,
// camera-from-target, scene units; the frames are laid out in vision/
// target_geometry.h), and the printed size of the picture it tracks there (for the cloud
// template target, the recognised page's; 0 for a cylinder label). Only a tracker that sees
// camera frames has poses.
struct TargetPose {
    std::string name{};
    int dataset = 0;
    TargetStatus status = TargetStatus::NoPose;
    std::array<std::array<double, 2>, 4> corners{};
    std::array<double, 16> pose{};
    double width = 0;  // scene units
    double height = 0;
};

struct DatasetLoad {
    int dataset = 0;      // > 0 on success
    std::string error{};  // why it failed
    bool Ok() const { return dataset > 0; }
};

class ArTracker {
  public:
    virtual ~ArTracker() = default;

    // Runtime and camera.
    virtual void InitializeRuntime() = 0;
    virtual void DeinitializeRuntime() = 0;
    virtual bool IsRuntimeInitialized() const = 0;
    virtual void EnableCamera() = 0;
    virtual void DisableCamera() = 0;
    virtual bool IsCameraEnabled() const = 0;
    // False when the camera does not support the mode.
    virtual bool SetFocusMode(FocusMode mode) = 0;
    // Raised once the tracker has started after InitializeRuntime. A runtime that is already
    // running raises it no more: a new listener asks HasStarted() first.
    Signal<>& Started() { return started_; }
    // The runtime is initialised and its Started notice has been raised.
    virtual bool HasStarted() const = 0;

    // Targets and their status changes.
    virtual std::vector<ArTarget> Targets() const = 0;
    virtual std::optional<ArTarget> FindTarget(std::string_view name) const = 0;
    // Status changes of one target, each handler call inside the failure boundary; the
    // handler is removed when the returned handle ends.
    [[nodiscard]] virtual engine::Subscription SubscribeStatus(
        std::string_view target, std::function<void(const TargetStatusChange&)> handler) = 0;
    // Poses of the targets found in the last camera frame; none for a scripted tracker.
    virtual std::vector<TargetPose> Poses() const { return {}; }

    // Device database: an XML file with its DAT file beside it (same stem).
    // Reads the pair as LoadDataset would, loading nothing: "" when it would load, else why
    // not. Lets a downloaded pair be judged before it replaces the stored one.
    virtual std::string CheckDataset(const std::filesystem::path& xml_file) const = 0;
    virtual DatasetLoad LoadDataset(const std::filesystem::path& xml_file) = 0;
    virtual bool ActivateDataset(int dataset) = 0;
    // Deactivates a dataset and forgets its targets (call with the object tracker stopped).
    virtual void DestroyDataset(int dataset) = 0;
    virtual void StopObjectTracker() = 0;
    virtual bool StartObjectTracker() = 0;

    // Cloud recognition.
    virtual void StartCloudRecognition() = 0;  // also restarts after a stop
    virtual void StopCloudRecognition() = 0;
    virtual bool IsCloudScanning() const = 0;
    // Forgets the recognised targets; their scene objects stay.
    virtual void ClearCloudResults() = 0;
    // Tracks the result's page on the cloud template target, which then reports status
    // changes under the name `template_target`.
    virtual void TrackCloudResult(const CloudSearchResult& result,
                                  std::string_view template_target) = 0;
    Signal<>& CloudInitialized() { return cloud_initialized_; }
    Signal<bool>& CloudScanningChanged() { return cloud_scanning_changed_; }
    Signal<const CloudSearchResult&>& CloudResult() { return cloud_result_; }

  protected:
    Signal<> started_{"ArTracker.Started"};
    Signal<> cloud_initialized_{"ArTracker.CloudInitialized"};
    Signal<bool> cloud_scanning_changed_{"ArTracker.CloudScanningChanged"};
    Signal<const CloudSearchResult&> cloud_result_{"ArTracker.CloudResult"};
};

}  // namespace platform

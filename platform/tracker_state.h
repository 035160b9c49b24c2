#pragma once
// What an AR tracker knows, whoever drives it: the targets in the order they became known,
// their datasets (read from device-database pairs, devdb/device_database.h), each target's
// status, the status subscriptions, the runtime and AR camera switches, the cloud finder's
// state and the calls the app made ("InitializeRuntime", "EnableCamera", "SetFocusMode
// ContinuousAuto", "LoadDataset <path>", "ActivateDataset 1", "TrackCloudResult page on
// ImageTarget", ...). The scripted tracker (platform/sim) owns one and lets a scenario say what
// the camera sees; the camera tracker (platform/host) works on one and reports what its frames
// show. Two trackers on the same state share their targets and statuses.
//
// Like a real camera it reports only what it can see:
// - status steps and cloud results are delivered only while the runtime is initialised and the
//   AR camera enabled, cloud results only while recognition runs, status steps only for targets
//   of an active dataset (or placed in the scene); anything else is dropped with one log line
//   saying why, and changes nothing;
// - each target keeps its current status, so a step's previous status is the target's last
//   one; a step to the status the target already has is no change and reports nothing.
// Steps are delivered at once inside SetStatus / RaiseCloudResult. Started and CloudInitialized
// are raised by the first Pump after InitializeRuntime, as a real tracker reports its start a
// frame later. A tracker raises its own ArTracker signals from the state's.
//
// Not for: scene objects (the tracking subsystem keeps those), or image recognition itself.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/subscription.h"
#include "platform/ar_tracker.h"
#include "platform/signal.h"

namespace platform {

class TrackerState {
  public:
    // What the camera shows.
    // A target placed in the scene (dataset 0), always active.
    void AddTarget(ArTarget target);
    // What the camera sees of a target now: tells its subscribers (previous, new, detail).
    void SetStatus(std::string_view target, TargetStatus status, std::string detail = "NORMAL");
    // A cloud search result, when the camera is on and recognition is running.
    void RaiseCloudResult(const CloudSearchResult& result);
    // Replaces reading the files: every later successful LoadDataset brings these targets.
    void PrepareDataset(std::vector<ArTarget> targets) { prepared_ = std::move(targets); }
    // The next LoadDataset / ActivateDataset / StartObjectTracker fails.
    void FailNextLoad(std::string error) { next_load_error_ = std::move(error); }
    void FailNextActivate() { fail_next_activate_ = true; }
    void FailNextStart() { fail_next_start_ = true; }
    const std::vector<std::string>& Calls() const { return calls_; }
    // Drops the calls recorded so far (a long run's observer keeps what it needs itself).
    void ForgetCalls() { calls_.clear(); }
    int SubscriberCount(std::string_view target) const;
    // The results recognised since the last ClearCloudResults.
    const std::vector<CloudSearchResult>& RecognisedResults() const { return recognised_; }
    bool IsDatasetActive(int dataset) const { return active_.contains(dataset); }

    // Raises Started and CloudInitialized once after InitializeRuntime.
    void Pump();
    Signal<>& Started() { return started_; }
    Signal<>& CloudInitialized() { return cloud_initialized_; }
    Signal<bool>& CloudScanningChanged() { return cloud_scanning_changed_; }
    Signal<const CloudSearchResult&>& CloudResult() { return cloud_result_; }
    // Raises the state's events as a tracker's own signals while the handles live.
    [[nodiscard]] std::vector<engine::Subscription> RaiseAs(
        Signal<>& started, Signal<>& cloud_initialized, Signal<bool>& cloud_scanning_changed,
        Signal<const CloudSearchResult&>& cloud_result);

    // The app's side, as ArTracker has it.
    void InitializeRuntime();
    void DeinitializeRuntime();
    bool IsRuntimeInitialized() const { return runtime_initialized_; }
    bool HasStarted() const { return runtime_initialized_ && !start_pending_; }
    void EnableCamera();
    void DisableCamera();
    bool IsCameraEnabled() const { return camera_enabled_; }
    bool SetFocusMode(FocusMode mode);
    std::vector<ArTarget> Targets() const;
    std::optional<ArTarget> FindTarget(std::string_view name) const;
    engine::Subscription SubscribeStatus(std::string_view target,
                                         std::function<void(const TargetStatusChange&)> handler);
    std::string CheckDataset(const std::filesystem::path& xml_file) const;
    DatasetLoad LoadDataset(const std::filesystem::path& xml_file);
    bool ActivateDataset(int dataset);
    void DestroyDataset(int dataset);
    void StopObjectTracker();
    bool StartObjectTracker();
    void StartCloudRecognition();
    void StopCloudRecognition();
    bool IsCloudScanning() const { return cloud_scanning_; }
    void ClearCloudResults();
    void TrackCloudResult(const CloudSearchResult& result, std::string_view template_target);

  private:
    struct StatusListener {
        std::string target;
        std::function<void(const TargetStatusChange&)> handler;
    };
    using StatusListeners = std::map<int, StatusListener>;

    // Why the camera cannot see anything now, or "" when it can.
    std::string BlindReason() const;
    std::vector<ArTarget> ReadDatasetTargets(const std::filesystem::path& xml_file,
                                             std::string& error) const;
    void Deliver(const TargetStatusChange& change);

    std::vector<ArTarget> targets_;  // in the order they became known (the state manager's)
    std::shared_ptr<StatusListeners> subscriptions_ = std::make_shared<StatusListeners>();
    std::set<int> active_{0};  // dataset 0: targets placed in the scene
    std::vector<ArTarget> prepared_;
    std::vector<CloudSearchResult> recognised_;
    std::string next_load_error_{};
    std::vector<std::string> calls_;
    int next_subscription_ = 1;
    int next_dataset_ = 1;
    bool fail_next_activate_ = false;
    bool fail_next_start_ = false;
    bool runtime_initialized_ = false;
    bool start_pending_ = false;
    bool camera_enabled_ = false;
    bool cloud_scanning_ = false;
    Signal<> started_{"TrackerState.Started"};
    Signal<> cloud_initialized_{"TrackerState.CloudInitialized"};
    Signal<bool> cloud_scanning_changed_{"TrackerState.CloudScanningChanged"};
    Signal<const CloudSearchResult&> cloud_result_{"TrackerState.CloudResult"};
};

}  // namespace platform

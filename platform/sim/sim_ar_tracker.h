#pragma once
// The simulated AR tracker: the camera of tests and scenarios. The scenario places targets or
// lets the app load real device-database pairs (devdb/device_database.h), then says
// what the camera sees: status steps of a target and cloud search results. Every call the app
// makes is recorded ("InitializeRuntime", "EnableCamera", "SetFocusMode ContinuousAuto",
// "LoadDataset <path>", "ActivateDataset 1", "TrackCloudResult page on ImageTarget", ...).
//
// Like a real camera it reports only what it can see:
// - status steps and cloud results are delivered only while the runtime is initialised and the
//   AR camera enabled, cloud results only while recognition runs, status steps only for targets
//   of an active dataset (or placed in the scene); anything else is dropped with one log line
//   saying why, and changes nothing;
// - each target keeps its current status, so a step's previous status is the target's last
//   one; a step to the status the target already has is no change and reports nothing.
// Steps are delivered at once inside SetStatus / RaiseCloudResult (a scenario calls them
// between frames). Started and CloudInitialized are raised by the first Pump after
// InitializeRuntime, as a real tracker reports its start a frame later.
//
// Not for: scene objects (the tracking subsystem keeps those), or image recognition itself.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/ar_tracker.h"

namespace platform {

class SimArTracker final : public ArTracker, public engine::Pumpable {
  public:
    // Scenario side.
    // A target placed in the scene (dataset 0), always active.
    void AddTarget(ArTarget target);
    // What the camera sees of a target now: tells its subscribers (previous, new, detail).
    void SetStatus(std::string_view target, TargetStatus status, std::string detail = "NORMAL");
    void RaiseStarted() { started_.Raise(); }
    void RaiseCloudInitialized() { cloud_initialized_.Raise(); }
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

    // engine::Pumpable.
    void Pump() override;

    // ArTracker.
    void InitializeRuntime() override;
    void DeinitializeRuntime() override;
    bool IsRuntimeInitialized() const override { return runtime_initialized_; }
    bool HasStarted() const override { return runtime_initialized_ && !start_pending_; }
    void EnableCamera() override;
    void DisableCamera() override;
    bool IsCameraEnabled() const override { return camera_enabled_; }
    bool SetFocusMode(FocusMode mode) override;
    std::vector<ArTarget> Targets() const override;
    std::optional<ArTarget> FindTarget(std::string_view name) const override;
    engine::Subscription SubscribeStatus(
        std::string_view target, std::function<void(const TargetStatusChange&)> handler) override;
    std::string CheckDataset(const std::filesystem::path& xml_file) const override;
    DatasetLoad LoadDataset(const std::filesystem::path& xml_file) override;
    bool ActivateDataset(int dataset) override;
    void DestroyDataset(int dataset) override;
    void StopObjectTracker() override;
    bool StartObjectTracker() override;
    void StartCloudRecognition() override;
    void StopCloudRecognition() override;
    bool IsCloudScanning() const override { return cloud_scanning_; }
    void ClearCloudResults() override;
    void TrackCloudResult(const CloudSearchResult& result,
                          std::string_view template_target) override;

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
};

}  // namespace platform

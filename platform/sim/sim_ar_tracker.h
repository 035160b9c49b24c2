#pragma once
// The simulated AR tracker, a first cut for the tracking engineer to complete: targets the
// scenario places, status changes and cloud results it raises, datasets a load brings, and a
// record of every call the app made ("InitializeRuntime", "EnableCamera",
// "SetFocusMode ContinuousAuto", "LoadDataset <path>", ...). Events are raised at once by
// the Set/Raise calls; a scenario runner calls them between frames.

#include <map>
#include <string>
#include <vector>

#include "platform/ar_tracker.h"

namespace platform {

class SimArTracker final : public ArTracker {
  public:
    // Scenario side.
    void AddTarget(ArTarget target);
    // Changes a target's status and tells its subscribers (previous, new, detail).
    void SetStatus(std::string_view target, TargetStatus status, std::string detail = "NORMAL");
    void RaiseStarted() { started_.Raise(); }
    void RaiseCloudInitialized() { cloud_initialized_.Raise(); }
    void RaiseCloudResult(const CloudSearchResult& result) { cloud_result_.Raise(result); }
    // The targets the next successful LoadDataset brings; FailNextLoad makes it fail.
    void PrepareDataset(std::vector<ArTarget> targets) { prepared_ = std::move(targets); }
    void FailNextLoad(std::string error) { next_load_error_ = std::move(error); }
    const std::vector<std::string>& Calls() const { return calls_; }
    int SubscriberCount(std::string_view target) const;

    // ArTracker.
    void InitializeRuntime() override;
    void DeinitializeRuntime() override;
    bool IsRuntimeInitialized() const override { return runtime_initialized_; }
    void EnableCamera() override;
    void DisableCamera() override;
    bool IsCameraEnabled() const override { return camera_enabled_; }
    bool SetFocusMode(FocusMode mode) override;
    std::vector<ArTarget> Targets() const override;
    std::optional<ArTarget> FindTarget(std::string_view name) const override;
    int SubscribeStatus(std::string_view target,
                        std::function<void(const TargetStatusChange&)> handler) override;
    void UnsubscribeStatus(int subscription) override;
    DatasetLoad LoadDataset(const std::filesystem::path& xml_file) override;
    bool ActivateDataset(int dataset) override;
    void StopObjectTracker() override;
    bool StartObjectTracker() override;
    void StartCloudRecognition() override;
    void StopCloudRecognition() override;
    bool IsCloudScanning() const override { return cloud_scanning_; }
    void ClearCloudResults() override;
    void TrackCloudResult(const CloudSearchResult& result,
                          std::string_view template_target) override;

  private:
    struct Subscription {
        std::string target;
        std::function<void(const TargetStatusChange&)> handler;
    };

    std::vector<ArTarget> targets_;  // in the order they were added (the state manager's)
    std::map<int, Subscription> subscriptions_;
    std::vector<ArTarget> prepared_;
    std::string next_load_error_{};
    std::vector<std::string> calls_;
    int next_subscription_ = 1;
    int next_dataset_ = 1;
    bool runtime_initialized_ = false;
    bool camera_enabled_ = false;
    bool cloud_scanning_ = false;
};

}  // namespace platform

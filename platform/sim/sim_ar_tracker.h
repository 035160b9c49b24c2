#pragma once
// The simulated AR tracker: the camera of tests and scenarios. The scenario places targets or
// lets the app load real device-database pairs (devdb/device_database.h), then says
// what the camera sees: status steps of a target and cloud search results. Every call the app
// makes is recorded ("InitializeRuntime", "EnableCamera", "SetFocusMode ContinuousAuto",
// "LoadDataset <path>", "ActivateDataset 1", "TrackCloudResult page on ImageTarget", ...).
//
// What it knows and reports, and when, is its tracker state's (platform/tracker_state.h): only
// what the camera can see, each target's status kept, steps delivered at once, Started and
// CloudInitialized raised by the first Pump after InitializeRuntime. The camera tracker
// (platform/host/vision_ar_tracker.h) can work on this same state, so a scenario's steps reach
// the app through it too.
//
// Not for: scene objects (the tracking subsystem keeps those), or image recognition itself.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/services.h"
#include "engine/subscription.h"
#include "platform/ar_tracker.h"
#include "platform/tracker_state.h"

namespace platform {

class SimArTracker final : public ArTracker, public engine::Pumpable {
  public:
    SimArTracker();
    SimArTracker(const SimArTracker&) = delete;
    SimArTracker& operator=(const SimArTracker&) = delete;

    // The targets, statuses, subscriptions and recorded calls.
    TrackerState& State() { return state_; }
    const TrackerState& State() const { return state_; }

    // Scenario side.
    // A target placed in the scene (dataset 0), always active.
    void AddTarget(ArTarget target) { state_.AddTarget(std::move(target)); }
    // What the camera sees of a target now: tells its subscribers (previous, new, detail).
    void SetStatus(std::string_view target, TargetStatus status, std::string detail = "NORMAL") {
        state_.SetStatus(target, status, std::move(detail));
    }
    void RaiseStarted() { started_.Raise(); }
    void RaiseCloudInitialized() { cloud_initialized_.Raise(); }
    // A cloud search result, when the camera is on and recognition is running.
    void RaiseCloudResult(const CloudSearchResult& result) { state_.RaiseCloudResult(result); }
    // Replaces reading the files: every later successful LoadDataset brings these targets.
    void PrepareDataset(std::vector<ArTarget> targets) {
        state_.PrepareDataset(std::move(targets));
    }
    // The next LoadDataset / ActivateDataset / StartObjectTracker fails.
    void FailNextLoad(std::string error) { state_.FailNextLoad(std::move(error)); }
    void FailNextActivate() { state_.FailNextActivate(); }
    void FailNextStart() { state_.FailNextStart(); }
    const std::vector<std::string>& Calls() const { return state_.Calls(); }
    // Drops the calls recorded so far (a long run's observer keeps what it needs itself).
    void ForgetCalls() { state_.ForgetCalls(); }
    int SubscriberCount(std::string_view target) const { return state_.SubscriberCount(target); }
    // The results recognised since the last ClearCloudResults.
    const std::vector<CloudSearchResult>& RecognisedResults() const {
        return state_.RecognisedResults();
    }
    bool IsDatasetActive(int dataset) const { return state_.IsDatasetActive(dataset); }

    // engine::Pumpable.
    void Pump() override { state_.Pump(); }

    // ArTracker.
    void InitializeRuntime() override { state_.InitializeRuntime(); }
    void DeinitializeRuntime() override { state_.DeinitializeRuntime(); }
    bool IsRuntimeInitialized() const override { return state_.IsRuntimeInitialized(); }
    bool HasStarted() const override { return state_.HasStarted(); }
    void EnableCamera() override { state_.EnableCamera(); }
    void DisableCamera() override { state_.DisableCamera(); }
    bool IsCameraEnabled() const override { return state_.IsCameraEnabled(); }
    bool SetFocusMode(FocusMode mode) override { return state_.SetFocusMode(mode); }
    std::vector<ArTarget> Targets() const override { return state_.Targets(); }
    std::optional<ArTarget> FindTarget(std::string_view name) const override {
        return state_.FindTarget(name);
    }
    engine::Subscription SubscribeStatus(
        std::string_view target, std::function<void(const TargetStatusChange&)> handler) override {
        return state_.SubscribeStatus(target, std::move(handler));
    }
    std::string CheckDataset(const std::filesystem::path& xml_file) const override {
        return state_.CheckDataset(xml_file);
    }
    DatasetLoad LoadDataset(const std::filesystem::path& xml_file) override {
        return state_.LoadDataset(xml_file);
    }
    bool ActivateDataset(int dataset) override { return state_.ActivateDataset(dataset); }
    void DestroyDataset(int dataset) override { state_.DestroyDataset(dataset); }
    void StopObjectTracker() override { state_.StopObjectTracker(); }
    bool StartObjectTracker() override { return state_.StartObjectTracker(); }
    void StartCloudRecognition() override { state_.StartCloudRecognition(); }
    void StopCloudRecognition() override { state_.StopCloudRecognition(); }
    bool IsCloudScanning() const override { return state_.IsCloudScanning(); }
    void ClearCloudResults() override { state_.ClearCloudResults(); }
    void TrackCloudResult(const CloudSearchResult& result,
                          std::string_view template_target) override {
        state_.TrackCloudResult(result, template_target);
    }

  private:
    TrackerState state_;
    std::vector<engine::Subscription> forwarded_;  // the state's signals, raised as this tracker's
};

}  // namespace platform

#include "platform/sim/sim_ar_tracker.h"

namespace platform {
namespace {

const char* FocusName(FocusMode mode) {
    switch (mode) {
        case FocusMode::Normal:
            return "Normal";
        case FocusMode::ContinuousAuto:
            return "ContinuousAuto";
        case FocusMode::TriggerAuto:
            return "TriggerAuto";
        case FocusMode::Infinity:
            return "Infinity";
        case FocusMode::Macro:
            return "Macro";
    }
    return "Normal";
}

}  // namespace

void SimArTracker::AddTarget(ArTarget target) {
    targets_.push_back(std::move(target));
}

void SimArTracker::SetStatus(std::string_view name, TargetStatus status, std::string detail) {
    TargetStatusChange change;
    for (auto& target : targets_) {
        if (target.name != name)
            continue;
        change = {target.name, target.status, status, detail};
        target.status = status;
        target.status_detail = detail;
    }
    if (change.target.empty())
        return;
    const auto subscriptions = subscriptions_;
    for (const auto& [id, subscription] : subscriptions) {
        if (subscription.target == name)
            subscription.handler(change);
    }
}

int SimArTracker::SubscriberCount(std::string_view target) const {
    int count = 0;
    for (const auto& [id, subscription] : subscriptions_)
        count += subscription.target == target;
    return count;
}

void SimArTracker::InitializeRuntime() {
    calls_.emplace_back("InitializeRuntime");
    runtime_initialized_ = true;
}

void SimArTracker::DeinitializeRuntime() {
    calls_.emplace_back("DeinitializeRuntime");
    runtime_initialized_ = false;
}

void SimArTracker::EnableCamera() {
    calls_.emplace_back("EnableCamera");
    camera_enabled_ = true;
}

void SimArTracker::DisableCamera() {
    calls_.emplace_back("DisableCamera");
    camera_enabled_ = false;
}

bool SimArTracker::SetFocusMode(FocusMode mode) {
    calls_.push_back(std::string("SetFocusMode ") + FocusName(mode));
    return true;
}

std::vector<ArTarget> SimArTracker::Targets() const {
    return targets_;
}

std::optional<ArTarget> SimArTracker::FindTarget(std::string_view name) const {
    for (const auto& target : targets_) {
        if (target.name == name)
            return target;
    }
    return std::nullopt;
}

int SimArTracker::SubscribeStatus(std::string_view target,
                                  std::function<void(const TargetStatusChange&)> handler) {
    const int id = next_subscription_++;
    subscriptions_.emplace(id, Subscription{std::string(target), std::move(handler)});
    return id;
}

void SimArTracker::UnsubscribeStatus(int subscription) {
    subscriptions_.erase(subscription);
}

DatasetLoad SimArTracker::LoadDataset(const std::filesystem::path& xml_file) {
    calls_.push_back("LoadDataset " + xml_file.string());
    if (!next_load_error_.empty()) {
        DatasetLoad failed{0, next_load_error_};
        next_load_error_.clear();
        return failed;
    }
    const int dataset = next_dataset_++;
    for (auto target : prepared_) {
        target.dataset = dataset;
        targets_.push_back(std::move(target));
    }
    return {dataset, ""};
}

bool SimArTracker::ActivateDataset(int dataset) {
    calls_.push_back("ActivateDataset " + std::to_string(dataset));
    return dataset > 0 && dataset < next_dataset_;
}

void SimArTracker::StopObjectTracker() {
    calls_.emplace_back("StopObjectTracker");
}

bool SimArTracker::StartObjectTracker() {
    calls_.emplace_back("StartObjectTracker");
    return true;
}

void SimArTracker::StartCloudRecognition() {
    calls_.emplace_back("StartCloudRecognition");
    if (!cloud_scanning_) {
        cloud_scanning_ = true;
        cloud_scanning_changed_.Raise(true);
    }
}

void SimArTracker::StopCloudRecognition() {
    calls_.emplace_back("StopCloudRecognition");
    if (cloud_scanning_) {
        cloud_scanning_ = false;
        cloud_scanning_changed_.Raise(false);
    }
}

void SimArTracker::ClearCloudResults() {
    calls_.emplace_back("ClearCloudResults");
}

void SimArTracker::TrackCloudResult(const CloudSearchResult& result,
                                    std::string_view template_target) {
    calls_.push_back("TrackCloudResult " + result.target_name + " on " +
                     std::string(template_target));
}

}  // namespace platform

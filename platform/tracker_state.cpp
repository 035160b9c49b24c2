/*
 * Keeps the AR targets and switches, and turns what a tracker reports into status changes and
 * signals. AddTarget and LoadDataset fill one target list, and the set of active datasets decides
 * which of those targets SetStatus may change. SetStatus and RaiseCloudResult both ask BlindReason
 * first; accepted changes then go through Deliver to the listeners registered under the target's
 * name. Calls such as LoadDataset and ActivateDataset are recorded before their checks, so a
 * refused one still shows in the call list.
 */
#include "platform/tracker_state.h"

#include "devdb/device_database.h"
#include "engine/failure_boundary.h"
#include "engine/log.h"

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
    // Reached only by a value outside the modes listed above.
    return "Normal";
}

ArTarget FromDeviceTarget(const devdb::DeviceTarget& device_target, int dataset) {
    ArTarget target;
    target.name = device_target.name;
    target.dataset = dataset;
    // A cylinder is sized by side length and two diameters; any other kind keeps ArTarget's
    // default kind and takes width and height.
    if (device_target.kind == devdb::TargetKind::Cylinder) {
        target.kind = TargetKind::Cylinder;
        target.cylinder = {device_target.side_length, device_target.top_diameter,
                           device_target.bottom_diameter};
    } else {
        target.width = device_target.width;
        target.height = device_target.height;
    }
    return target;
}

}  // namespace

// Whatever dataset the caller set is overwritten with 0, which is in the active set from
// construction, so the target needs no ActivateDataset.
void TrackerState::AddTarget(ArTarget target) {
    target.dataset = 0;
    targets_.push_back(std::move(target));
}

std::string TrackerState::BlindReason() const {
    // The runtime is checked first, so with both switches off the log names the runtime.
    if (!runtime_initialized_)
        return "the AR runtime is not initialised";
    if (!camera_enabled_)
        return "the AR camera is off";
    return "";
}

// Works in two passes: update all matching targets, then notify. Names may repeat across datasets:
// with 'page' in active datasets 1 and 2, one call yields two changes, each carrying its own
// dataset and previous status.
void TrackerState::SetStatus(std::string_view name, TargetStatus status, std::string detail) {
    const std::string step = std::string(ToString(status)) + " of '" + std::string(name) + "'";
    if (const std::string blind = BlindReason(); !blind.empty()) {
        engine::Log("AR tracker: " + step + " dropped: " + blind);
        return;
    }
    std::vector<TargetStatusChange> changes;
    bool known = false;
    for (auto& target : targets_) {
        if (target.name != name)
            continue;
        known = true;
        // The name still counts as known here, which keeps the two log messages below apart: no
        // such target, or a target with nothing to change.
        if (!active_.contains(target.dataset) || target.status == status)
            continue;
        changes.push_back({target.name, target.status, status, detail, target.dataset});
        target.status = status;
        target.status_detail = detail;
    }
    if (!known) {
        engine::Log("AR tracker: " + step + " dropped: no such target");
    } else if (changes.empty()) {
        engine::Log("AR tracker: " + step + " dropped: no active target changes");
    }
    // Delivery waits until the loop over the targets is over, since a handler may load or destroy
    // a dataset and so alter that list. Handlers of the first change already see the new status on
    // every target.
    for (const auto& change : changes)
        Deliver(change);
}

void TrackerState::Deliver(const TargetStatusChange& change) {
    // Iterates over a copy so that handlers can subscribe or unsubscribe meanwhile. A listener
    // added during delivery misses this change; one removed during it is skipped by the check
    // against the live map.
    const auto subscriptions = *subscriptions_;
    // (Not a structured binding: clang 14 cannot capture one in the lambda.)
    for (const auto& item : subscriptions) {
        const auto& subscription = item.second;
        if (subscription.target == change.target && subscriptions_->contains(item.first))
            engine::Guarded("ArTracker.TargetStatus", "", [&] { subscription.handler(change); });
    }
}

void TrackerState::RaiseCloudResult(const CloudSearchResult& result) {
    const std::string step = "cloud result '" + result.target_name + "'";
    if (const std::string blind = BlindReason(); !blind.empty()) {
        engine::Log("AR tracker: " + step + " dropped: " + blind);
        return;
    }
    if (!cloud_scanning_) {
        engine::Log("AR tracker: " + step + " dropped: cloud recognition is stopped");
        return;
    }
    // Stored before raising, so a handler that reads the recognised results finds this one among
    // them.
    recognised_.push_back(result);
    cloud_result_.Raise(result);
}

int TrackerState::SubscriberCount(std::string_view target) const {
    int count = 0;
    for (const auto& [id, subscription] : *subscriptions_)
        count += subscription.target == target;
    return count;
}

// The lambdas hold the caller's signals by reference, so those signals must outlive the returned
// handles.
std::vector<engine::Subscription> TrackerState::RaiseAs(
    Signal<>& started, Signal<>& cloud_initialized, Signal<bool>& cloud_scanning_changed,
    Signal<const CloudSearchResult&>& cloud_result) {
    std::vector<engine::Subscription> forwarded;
    forwarded.push_back(started_.Add([&started] { started.Raise(); }));
    forwarded.push_back(
        cloud_initialized_.Add([&cloud_initialized] { cloud_initialized.Raise(); }));
    forwarded.push_back(cloud_scanning_changed_.Add(
        [&cloud_scanning_changed](bool scanning) { cloud_scanning_changed.Raise(scanning); }));
    forwarded.push_back(cloud_result_.Add(
        [&cloud_result](const CloudSearchResult& result) { cloud_result.Raise(result); }));
    return forwarded;
}

void TrackerState::Pump() {
    if (!start_pending_)
        return;
    // Cleared before raising, so HasStarted is already true inside the handlers, and a restart
    // requested by one of them stays pending for the next Pump.
    start_pending_ = false;
    started_.Raise();
    cloud_initialized_.Raise();
}

void TrackerState::InitializeRuntime() {
    calls_.emplace_back("InitializeRuntime");
    // Repeating the call while initialised does not announce the start again; after
    // DeinitializeRuntime it does.
    if (!runtime_initialized_)
        start_pending_ = true;
    runtime_initialized_ = true;
}

void TrackerState::DeinitializeRuntime() {
    calls_.emplace_back("DeinitializeRuntime");
    runtime_initialized_ = false;
    // Shutting down before the next Pump cancels the announcement.
    start_pending_ = false;
}

void TrackerState::EnableCamera() {
    calls_.emplace_back("EnableCamera");
    camera_enabled_ = true;
}

void TrackerState::DisableCamera() {
    calls_.emplace_back("DisableCamera");
    camera_enabled_ = false;
}

bool TrackerState::SetFocusMode(FocusMode mode) {
    calls_.push_back(std::string("SetFocusMode ") + FocusName(mode));
    return true;
}

std::vector<ArTarget> TrackerState::Targets() const {
    return targets_;
}

// The first match in list order wins, so a name present in two datasets gives the target that was
// added earlier. The caller gets a copy, not a live view.
std::optional<ArTarget> TrackerState::FindTarget(std::string_view name) const {
    for (const auto& target : targets_) {
        if (target.name == name)
            return target;
    }
    return std::nullopt;
}

// The target need not exist yet, as listeners are matched by name at delivery. Ids only grow, so
// listeners run in the order they subscribed and an old handle cannot remove a newer listener.
engine::Subscription TrackerState::SubscribeStatus(
    std::string_view target, std::function<void(const TargetStatusChange&)> handler) {
    const int id = next_subscription_++;
    subscriptions_->emplace(id, StatusListener{std::string(target), std::move(handler)});
    // The weak pointer lets a handle outlive this object: once the listener map is gone, releasing
    // it does nothing.
    return engine::Subscription([weak = std::weak_ptr<StatusListeners>(subscriptions_), id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    });
}

std::vector<ArTarget> TrackerState::ReadDatasetTargets(const std::filesystem::path& xml_file,
                                                       std::string& error) const {
    // Prepared targets bypass the file entirely, so even a missing path succeeds.
    if (!prepared_.empty())
        return prepared_;
    auto database = devdb::LoadDeviceDatabase(xml_file);
    if (!database) {
        // Written only on failure; callers pass in an empty string and take one that is still
        // empty as success.
        error = database.Error();
        return {};
    }
    std::vector<ArTarget> targets;
    for (const auto& device_target : database.Targets())
        targets.push_back(FromDeviceTarget(device_target, 0));
    return targets;
}

// Reads as LoadDataset does, but adds no targets, uses up no id and leaves a queued failure in
// place.
std::string TrackerState::CheckDataset(const std::filesystem::path& xml_file) const {
    std::string error;
    ReadDatasetTargets(xml_file, error);
    return error;
}

DatasetLoad TrackerState::LoadDataset(const std::filesystem::path& xml_file) {
    calls_.push_back("LoadDataset " + xml_file.string());
    // A queued error is used once: it fails this load, and the next one reads normally.
    if (!next_load_error_.empty()) {
        DatasetLoad failed{0, next_load_error_};
        next_load_error_.clear();
        return failed;
    }
    std::string error;
    auto targets = ReadDatasetTargets(xml_file, error);
    if (!error.empty())
        return {0, error};
    // An id is taken only after a successful read, so failed loads leave no gaps. Counting starts
    // at 1, as 0 marks scene targets and failed loads.
    const int dataset = next_dataset_++;
    for (auto& target : targets) {
        target.dataset = dataset;
        targets_.push_back(std::move(target));
    }
    return {dataset, ""};
}

bool TrackerState::ActivateDataset(int dataset) {
    calls_.push_back("ActivateDataset " + std::to_string(dataset));
    if (fail_next_activate_) {
        fail_next_activate_ = false;
        return false;
    }
    // Accepts only ids already handed out: after two loads next_dataset_ is 3, so 1 and 2 pass
    // while 0 and 3 are refused.
    if (dataset <= 0 || dataset >= next_dataset_)
        return false;
    active_.insert(dataset);
    return true;
}

// Removed targets report no status change. Their listeners stay, and hear again once a target of
// that name is loaded and active.
void TrackerState::DestroyDataset(int dataset) {
    calls_.push_back("DestroyDataset " + std::to_string(dataset));
    active_.erase(dataset);
    std::erase_if(targets_,
                  [dataset](const ArTarget& target) { return target.dataset == dataset; });
}

void TrackerState::StopObjectTracker() {
    calls_.emplace_back("StopObjectTracker");
}

bool TrackerState::StartObjectTracker() {
    calls_.emplace_back("StartObjectTracker");
    if (fail_next_start_) {
        fail_next_start_ = false;
        return false;
    }
    return true;
}

void TrackerState::StartCloudRecognition() {
    calls_.emplace_back("StartCloudRecognition");
    // Only a real switch raises the signal, and the flag changes first so handlers read the new
    // state.
    if (!cloud_scanning_) {
        cloud_scanning_ = true;
        cloud_scanning_changed_.Raise(true);
    }
}

void TrackerState::StopCloudRecognition() {
    calls_.emplace_back("StopCloudRecognition");
    if (cloud_scanning_) {
        cloud_scanning_ = false;
        cloud_scanning_changed_.Raise(false);
    }
}

void TrackerState::ClearCloudResults() {
    calls_.emplace_back("ClearCloudResults");
    recognised_.clear();
}

void TrackerState::TrackCloudResult(const CloudSearchResult& result,
                                    std::string_view template_target) {
    calls_.push_back("TrackCloudResult " + result.target_name + " on " +
                     std::string(template_target));
    // Only scene targets qualify as the template; a dataset target of the same name is passed
    // over.
    for (auto& target : targets_) {
        if (target.dataset == 0 && target.name == template_target) {
            target.tracked_page = result.target_name;
            return;
        }
    }
    // With no such target in the scene, one is added under the template's name to hold the page.
    ArTarget held;
    held.name = std::string(template_target);
    held.tracked_page = result.target_name;
    targets_.push_back(std::move(held));
}

}  // namespace platform

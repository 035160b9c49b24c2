/*
 * Looks the target up in the tracker's list on every query instead of keeping a copy, so the
 * answers follow the tracker and fall back to defaults while the target is not listed. Status
 * changes go the other way: Awake subscribes by name, and Dispatch drops those of other datasets
 * and calls the handlers. OnDestroy empties the handler list, which also ends a dispatch in
 * progress.
 */
#include "tracking/ar_target_behaviour.h"

#include <algorithm>
#include <typeinfo>

#include "engine/failure_boundary.h"
#include "engine/type_name.h"

void ArTargetBehaviour::Awake() {
    subscription_ = Service<platform::ArTracker>().SubscribeStatus(
        target_, [this](const platform::TargetStatusChange& change) { Dispatch(change); });
}

void ArTargetBehaviour::OnDestroy() {
    handlers_.clear();
}

void ArTargetBehaviour::Dispatch(const platform::TargetStatusChange& change) {
    if (change.dataset != dataset_)
        return;
    // Looped over as a copy because a handler may register or unregister handlers during its call,
    // which would invalidate iterators into handlers_.
    const auto handlers = handlers_;
    for (ITrackableEventHandler* handler : handlers) {
        // Skips a handler removed during this dispatch, whose pointer may no longer be valid: with
        // A and B registered, if A unregisters B, B is not called.
        if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
            continue;
        engine::Guarded(engine::TypeName(typeid(*handler)), "OnTrackableStateChanged",
                        [&] { handler->OnTrackableStateChanged(change.previous, change.current); });
    }
}

std::optional<platform::ArTarget> ArTargetBehaviour::Find() const {
    for (auto& target : Service<platform::ArTracker>().Targets()) {
        if (target.name == target_ && target.dataset == dataset_)
            return target;
    }
    return std::nullopt;
}

std::string ArTargetBehaviour::TrackableName() const {
    const auto target = Find();
    if (target && !target->tracked_page.empty())
        return target->tracked_page;
    return target_;
}

platform::TargetStatus ArTargetBehaviour::CurrentStatus() const {
    const auto target = Find();
    return target ? target->status : platform::TargetStatus::NoPose;
}

std::string ArTargetBehaviour::StatusDetail() const {
    const auto target = Find();
    return target ? target->status_detail : "";
}

platform::CylinderDimensions ArTargetBehaviour::Cylinder() const {
    const auto target = Find();
    return target ? target->cylinder : platform::CylinderDimensions{};
}

void ArTargetBehaviour::RegisterTrackableEventHandler(ITrackableEventHandler& handler) {
    if (std::find(handlers_.begin(), handlers_.end(), &handler) == handlers_.end())
        handlers_.push_back(&handler);
}

void ArTargetBehaviour::UnregisterTrackableEventHandler(ITrackableEventHandler& handler) {
    std::erase(handlers_, &handler);
}

/*
 * Drives simulated time forward in fixed steps and, within each step, hands control to services,
 * components, routines, tweens and scene changes in turn. Advance and RunUntil only decide how
 * many times Frame runs; the phases share the clock's time and the component lists. Removal comes
 * last in a frame, so the earlier loops can walk raw component pointers by index while callbacks
 * add more.
 */
#include "engine/runtime.h"

#include <algorithm>
#include <stdexcept>

#include "engine/component.h"
#include "engine/failure_boundary.h"
#include "engine/lifecycle_call.h"

namespace engine {
namespace {

// Float noise allowance when fitting whole frames into an Advance.
constexpr double kFrameEpsilon = 1e-9;

double PositiveStep(double frame_step) {
    // Written as a negated comparison so that NaN is rejected along with zero and negatives.
    if (!(frame_step > 0.0))
        throw std::invalid_argument("the frame step must be positive");
    return frame_step;
}

}  // namespace

Runtime::Runtime(double frame_step) : frame_step_(PositiveStep(frame_step)), clock_(frame_step) {}

Runtime::~Runtime() {
    tearing_down_ = true;
    // Muting comes before unloading so that OnDestroy handlers run without world events; the other
    // members still exist at this point.
    events_.SetMuted(true);
    scenes_.UnloadAll();
}

void Runtime::Frame() {
    AdvanceClock();
    try {
        services_.PumpAll();
    } catch (...) {
        LogCurrentException("device service pump", "");
    }
    input_.BeginFrame();
    RunStarts();
    RunUpdates();
    routines_.ResumeReady();
    RunLateUpdates();
    tweens_.Step(time_.DeltaTime());
    routines_.ResumeEndOfFrame();
    ApplyDestroys();
    scenes_.ApplyPendingChanges();
}

void Runtime::AdvanceClock() {
    ++time_.frame_;
    const double before = time_.now_;
    clock_.Step();
    time_.now_ = clock_.Now();
    time_.delta_ = static_cast<float>(time_.now_ - before);
}

void Runtime::Advance(double seconds) {
    // The target persists between calls, which carries the remainder. With a 0.25 s step,
    // Advance(0.4) runs one frame and leaves the target at 0.4; a second Advance(0.4) raises it to
    // 0.8 and runs two, ending at 0.75. The max drops a target that direct Frame calls have
    // already passed.
    advance_target_ = std::max(advance_target_, time_.now_) + seconds;
    while (time_.now_ + frame_step_ <= advance_target_ + kFrameEpsilon)
        Frame();
}

bool Runtime::RunUntil(const std::function<bool()>& done, double max_seconds) {
    const double until = time_.now_ + max_seconds;
    while (!done()) {
        // Tested only after done() has failed, so a condition met by the last permitted frame
        // still returns true.
        if (time_.now_ + frame_step_ > until + kFrameEpsilon) {
            return false;
        }
        Frame();
    }
    return true;
}

void Runtime::RunStarts() {
    // Components added during this phase (by a Start) start in the same phase.
    for (std::size_t i = 0; i < pending_start_.size(); ++i) {
        Component* component = pending_start_[i];
        // A skipped component stays in the list and is tried again next frame.
        if (!component->IsActiveAndEnabled())
            continue;
        // Marked and cleared before the call, so a Start that throws is not repeated.
        component->started_ = true;
        pending_start_[i] = nullptr;
        CallLifecycle(*component, "Start", [&] { component->Start(); });
    }
    pending_start_.erase(std::remove(pending_start_.begin(), pending_start_.end(), nullptr),
                         pending_start_.end());
}

void Runtime::RunUpdates() {
    // Components added during Update get their Start (and first Update) next frame.
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = components_[i];
        if (!component->started_ || !component->IsActiveAndEnabled())
            continue;
        CallLifecycle(*component, "Update", [&] { component->Update(); });
    }
}

void Runtime::RunLateUpdates() {
    // The count is taken afresh, but components added during Update are still skipped because they
    // have not started.
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = components_[i];
        if (!component->started_ || !component->IsActiveAndEnabled())
            continue;
        CallLifecycle(*component, "LateUpdate", [&] { component->LateUpdate(); });
    }
}

void Runtime::SetPaused(bool paused) {
    paused_ = paused;
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = components_[i];
        // Unlike Update, this also reaches disabled and not yet started components.
        CallLifecycle(*component, "OnApplicationPause",
                      [&] { component->OnApplicationPause(paused); });
    }
    services_.NotifyPaused(paused);
}

void Runtime::SetFocus(bool focused) {
    focused_ = focused;
    const std::size_t count = components_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = components_[i];
        CallLifecycle(*component, "OnApplicationFocus",
                      [&] { component->OnApplicationFocus(focused); });
    }
}

}  // namespace engine

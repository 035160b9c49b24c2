/*
 * Runs requested and periodic probes from Pump, each copying the scripted network into the
 * reported status.
 */
#include "platform/sim/sim_reachability.h"

namespace platform {

SimReachability::SimReachability(std::function<double()> clock) : clock_(std::move(clock)) {}

void SimReachability::StartPeriodicProbing() {
    periodic_ = true;
    next_probe_at_ = Now() + config_.interval_seconds;
}

void SimReachability::Pump() {
    if (probe_requested_) {
        probe_requested_ = false;
        FinishProbe();
    }
    if (periodic_ && Now() + 1e-9 >= next_probe_at_) {
        // Steps from the due time, not from Now(), so a late Pump does not shift the schedule;
        // each Pump runs one periodic probe at most.
        next_probe_at_ += config_.interval_seconds;
        FinishProbe();
    }
}

void SimReachability::FinishProbe() {
    ++probes_run_;
    const bool changed = network_ != status_;
    status_ = network_;
    if (changed)
        status_changed_.Raise(status_);
    probe_finished_.Raise(status_);
}

}  // namespace platform

#pragma once
// How a sequence of a target sliding into view, moving and sliding out again scores, pages and
// labels alike: the frames from whole in view to found (lock-on), from out of view to let go
// (leaving), and the errors while followed, reported as the benches' counters.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "bench/vision_baseline.h"
#include "platform/ar_tracker.h"

namespace bench_vision {

// The figures of several sequences together.
struct SlideInFigures {
    std::vector<double> lock_on;
    std::vector<double> leave;
    std::vector<double> errors;

    // `error_name`: what the errors measure in the counters' names ("corner", "outline").
    void Report(benchmark::State& state, const std::string& error_name) const {
        state.counters["lock_on_frames_median"] = Percentile(lock_on, 0.5);
        state.counters["lock_on_frames_worst"] = Percentile(lock_on, 1.0);
        state.counters["moving_" + error_name + "_median_px"] = Percentile(errors, 0.5);
        state.counters["moving_" + error_name + "_p95_px"] = Percentile(errors, 0.95);
        state.counters["leave_frames_worst"] = Percentile(leave, 1.0);
    }
};

// One sequence, frame by frame in order.
class SlideIn {
  public:
    // Where the target is in frame k, before it is offered to the tracker.
    void Sees(int k, bool whole, bool in_view) {
        if (first_full_ < 0 && whole)
            first_full_ = k;
        if (first_full_ >= 0 && gone_ < 0 && k > first_full_ && !in_view)
            gone_ = k;
    }
    // What the tracker reported for frame k: whether it is found and locked on since.
    bool Reported(int k, const std::optional<platform::TargetPose>& pose) {
        const bool found = pose && platform::IsFound(pose->status);
        if (detected_ < 0 && found && first_full_ >= 0)
            detected_ = k;
        if (gone_ >= 0 && lost_ < 0 &&
            (!pose || pose->status == platform::TargetStatus::NoPose ||
             pose->status == platform::TargetStatus::ExtendedTracked))
            lost_ = k;
        return found && detected_ >= 0;
    }
    bool Gone() const { return gone_ >= 0; }
    void End(SlideInFigures& figures) const {
        figures.lock_on.push_back(detected_ < 0 ? -1 : detected_ - first_full_);
        figures.leave.push_back(gone_ < 0 || lost_ < 0 ? -1 : lost_ - gone_);
    }

  private:
    int first_full_ = -1;
    int detected_ = -1;
    int gone_ = -1;
    int lost_ = -1;
};

}  // namespace bench_vision

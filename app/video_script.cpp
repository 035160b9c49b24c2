/*
 * Acts out a scripted timeline for the video player. Script() and NeverLoads() store a plan per
 * URL, replacing any earlier one, and Tick() raises the events that have come due. The plan is
 * copied when the load is noticed, so it must be stored before then.
 */
#include "app/video_script.h"

namespace app {
namespace {

// Absorbs rounding in summed frame times: ten steps of 0.1 add up to slightly less than 1.0 but
// still count as 1.0.
constexpr double kEpsilon = 1e-9;
constexpr std::string_view kLoadCall = "Load ";

}  // namespace

void VideoScript::Script(std::string url, double ready_after, std::optional<double> ends_after) {
    plans_[std::move(url)] = Plan{ready_after, ends_after, false};
}

void VideoScript::NeverLoads(std::string url) {
    plans_[std::move(url)] = Plan{0.0, std::nullopt, true};
}

void VideoScript::ReadNewCalls(double now) {
    const auto& calls = player_.Calls();
    for (; calls_seen_ < calls.size(); ++calls_seen_) {
        const std::string& call = calls[calls_seen_];
        if (call.rfind(kLoadCall, 0) == 0) {
            Playing playing;
            playing.url = call.substr(kLoadCall.size());
            auto plan = plans_.find(playing.url);
            if (plan != plans_.end())
                playing.plan = plan->second;
            playing.loaded_at = now;
            current_ = playing;
        } else if (call == "Unload") {
            current_.reset();
        }
    }
}

void VideoScript::Tick(double now) {
    ReadNewCalls(now);
    if (!current_ || current_->plan.never_loads)
        return;
    Playing& playing = *current_;
    if (!playing.first_frame_at) {
        if (now + kEpsilon < playing.loaded_at + playing.plan.ready_after)
            return;
        playing.first_frame_at = now;
        player_.RaiseReady();
        player_.RaiseFirstFrame();
        // The end waits for a later tick, even with an ends_after of 0.
        return;
    }
    if (playing.ended || !playing.plan.ends_after || !player_.IsPlaying())
        return;
    if (now + kEpsilon >= *playing.first_frame_at + *playing.plan.ends_after) {
        // Set before the event is raised, so the end is reported once per load.
        playing.ended = true;
        player_.RaiseEnded();
    }
}

}  // namespace app

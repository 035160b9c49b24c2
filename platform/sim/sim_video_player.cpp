/*
 * Walks the loaded URL through ready, first frame and end, driven by Pump, the clock and the
 * script for that URL. The commands record themselves and change state, but raise no events. Load
 * and Unload start the progress over, while playing_ decides whether the steps after ready go
 * ahead.
 */
#include "platform/sim/sim_video_player.h"

#include <algorithm>

namespace platform {

void SimVideoPlayer::Load(std::string_view url) {
    calls_.push_back("Load " + std::string(url));
    url_ = std::string(url);
    // A Play made before Load is forgotten, so Play has to follow Load; it need not wait for
    // ready.
    playing_ = false;
    loaded_at_ = Now();
    ResetProgress();
}

void SimVideoPlayer::Play() {
    calls_.emplace_back("Play");
    playing_ = true;
}

void SimVideoPlayer::Pause() {
    calls_.emplace_back("Pause");
    playing_ = false;
}

// Rewinds but keeps the ready and first-frame flags, so a later Play continues from 0 without
// raising those events again.
void SimVideoPlayer::Stop() {
    calls_.emplace_back("Stop");
    playing_ = false;
    position_ = 0.0;
}

void SimVideoPlayer::Unload() {
    calls_.emplace_back("Unload");
    playing_ = false;
    url_.clear();
    ResetProgress();
}

void SimVideoPlayer::SetLoop(LoopMode mode) {
    loop_ = mode;
    calls_.emplace_back(mode == LoopMode::Loop ? "SetLoop Loop" : "SetLoop Once");
}

void SimVideoPlayer::SetRenderTarget(std::string_view object_name) {
    render_target_ = std::string(object_name);
    calls_.push_back("SetRenderTarget " + render_target_);
}

void SimVideoPlayer::SetSound(VideoSound sound) {
    calls_.emplace_back(sound == VideoSound::Muted ? "SetSound Muted" : "SetSound On");
}

namespace {

constexpr int kPatternWidth = 64;
constexpr int kPatternHeight = 36;

// Eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black.
std::vector<std::uint8_t> ColourBars() {
    constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                          {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                          {0, 0, 255},     {0, 0, 0}};
    std::vector<std::uint8_t> pixels;
    pixels.reserve(kPatternWidth * kPatternHeight * 4);
    for (int y = 0; y < kPatternHeight; ++y) {
        for (int x = 0; x < kPatternWidth; ++x) {
            // Maps 64 columns to 8 bars of 8 pixels: x = 7 gives 56 / 64 = 0, x = 8 gives 1, x =
            // 63 gives 504 / 64 = 7.
            const auto& bar = kBars[x * 8 / kPatternWidth];
            pixels.insert(pixels.end(), {bar[0], bar[1], bar[2], 255});
        }
    }
    return pixels;
}

}  // namespace

VideoFrame SimVideoPlayer::CurrentFrame() const {
    // A paused or stopped video still shows its frame; only a load, an unload or a first frame not
    // yet reached leaves it empty.
    if (!first_frame_raised_ || url_.empty())
        return {};
    return {pattern_.data(), kPatternWidth, kPatternHeight, kPatternWidth * 4, frame_serial_};
}

int SimVideoPlayer::CallCount(std::string_view call) const {
    // Matches the whole recorded text, so "Load" alone does not count "Load <url>".
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

const VideoScript& SimVideoPlayer::ScriptFor(const std::string& url) const {
    auto it = scripts_.find(url);
    return it == scripts_.end() ? default_script_ : it->second;
}

void SimVideoPlayer::ResetProgress() {
    ready_raised_ = false;
    first_frame_raised_ = false;
    position_ = 0.0;
}

// One event at most per frame: a handler may load, stop or unload, and the next frame then
// looks at the player as the handler left it.
void SimVideoPlayer::Pump() {
    ++pumps_;
    const double now = Now();
    const double elapsed = now - last_pump_at_;
    // Updated even with nothing loaded or playing, so idle time is never added to the position
    // later.
    last_pump_at_ = now;
    if (url_.empty())
        return;
    const VideoScript& script = ScriptFor(url_);
    if (!ready_raised_) {
        // Without ready_after the video never becomes ready. Loaded at 2.0 with ready_after 0.5,
        // it is ready at the first Pump from 2.5 on.
        if (script.ready_after && now + 1e-9 >= loaded_at_ + *script.ready_after) {
            ready_raised_ = true;
            ready_pump_ = pumps_;
            ready_.Raise();
        }
        return;
    }
    if (!first_frame_raised_) {
        if (playing_ && pumps_ > ready_pump_) {
            first_frame_raised_ = true;
            if (pattern_.empty())
                pattern_ = ColourBars();
            // The pixels are the same for every video; the serial is what marks a new first frame.
            ++frame_serial_;
            first_frame_.Raise();
        }
        return;
    }
    if (!playing_)
        return;
    position_ += elapsed;
    // Ten steps of 0.1 add up to just under 1.0, which would delay an end at 1.0 by a frame.
    constexpr double kClockTolerance = 1e-9;  // frame steps summed on the clock
    if (!script.ends_after || position_ + kClockTolerance < *script.ends_after)
        return;
    if (loop_ == LoopMode::Loop) {
        // The overshoot is dropped: with an end at 2.0, a position of 2.03 restarts at 0, not
        // 0.03.
        position_ = 0.0;
    } else {
        position_ = *script.ends_after;
        playing_ = false;
    }
    // Raised last, so a handler that calls Play or Load is not overwritten by the changes above.
    ended_.Raise();
}

}  // namespace platform

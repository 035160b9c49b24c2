#include "platform/host/host_video_player.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace platform {
namespace {

constexpr double kClockTolerance = 1e-6;  // frame steps summed on the clock
// Pictures a paced pump takes at most while catching up (a ring-full decoder refills between).
constexpr int kMaxCatchUpRounds = 64;
// The sound is handed on this far ahead of its picture: the output has it in hand before its
// time, so a late pump never leaves a gap in it.
constexpr double kSoundLead = 0.1;
constexpr double kMutedSoundKept = 0.5;

}  // namespace

HostVideoPlayer::HostVideoPlayer(std::function<double()> clock, Audio* audio,
                                 HostVideoOptions options)
    : clock_(std::move(clock)), audio_(audio), options_(std::move(options)) {}

HostVideoPlayer::~HostVideoPlayer() = default;

void HostVideoPlayer::Load(std::string_view url) {
    EndPlayback();
    url_ = std::string(url);
    worker_ = std::make_unique<VideoWorker>(url_, options_.worker, loop_ == LoopMode::Loop);
    last_pump_at_ = clock_ ? clock_() : 0.0;
}

void HostVideoPlayer::EndPlayback() {
    if (worker_)
        SilenceSound();
    worker_.reset();  // joins the thread; its decoder, buffers and connections go with it
    shown_.reset();
    texture_ = {};
    playing_ = ready_raised_ = first_frame_shown_ = reached_end_ = failed_ = false;
    sound_level_ = false;
    position_ = 0.0;
}

void HostVideoPlayer::Play() {
    if (reached_end_ && worker_) {
        SilenceSound();
        worker_->Rewind();
        position_ = 0.0;
        reached_end_ = false;
    } else if (audio_) {
        audio_->ResumeVideoSound();  // what was held at the pause plays on
    }
    playing_ = true;
}

void HostVideoPlayer::Pause() {
    playing_ = false;
    if (audio_)
        audio_->PauseVideoSound();
}

void HostVideoPlayer::Stop() {
    playing_ = false;
    SilenceSound();
    if (worker_ && ready_raised_ && !failed_) {
        worker_->Rewind();
        position_ = 0.0;
        reached_end_ = false;
    }
}

void HostVideoPlayer::Unload() {
    EndPlayback();
    url_.clear();
}

void HostVideoPlayer::SetLoop(LoopMode mode) {
    loop_ = mode;
    if (worker_)
        worker_->SetLoop(mode == LoopMode::Loop);
}

void HostVideoPlayer::SetRenderTarget(std::string_view object_name) {
    render_target_ = std::string(object_name);
}

VideoFrame HostVideoPlayer::CurrentFrame() const {
    if (!shown_)
        return {};
    const RgbaPicture& picture = shown_->picture;
    return {picture.pixels.data(), picture.width, picture.height, picture.stride, serial_};
}

void HostVideoPlayer::SetSound(VideoSound sound) {
    sound_ = sound;
    if (sound == VideoSound::Muted)
        SilenceSound();
}

void HostVideoPlayer::WaitForLoad(double seconds) const {
    if (worker_ && !ready_raised_ && !failed_)
        worker_->WaitForLoad(seconds);
}

// One event at most per pump: a handler may load, stop or unload, and the next pump then
// looks at the player as the handler left it.
void HostVideoPlayer::Pump() {
    ++pumps_;
    const double now = clock_ ? clock_() : 0.0;
    const double elapsed = now - last_pump_at_;
    last_pump_at_ = now;
    if (!worker_ || failed_)
        return;
    if (!ready_raised_) {
        PumpLoading();
        return;
    }
    if (worker_->Phase() == VideoPhase::Failed) {  // the stream broke while playing
        playing_ = false;
        ReportFailure(worker_->Error());
        return;
    }
    if (!first_frame_shown_) {
        if (!playing_ || pumps_ <= ready_pump_)
            return;
        if (std::optional<QueuedPicture> first = worker_->TakeDue(0.0)) {
            ShowPicture(std::move(*first));
            first_frame_shown_ = true;
            first_frame_.Raise();
        }
        return;
    }
    if (playing_ && !reached_end_)
        PumpPlaying(elapsed);
}

void HostVideoPlayer::PumpLoading() {
    if (options_.pacing == VideoPacing::WaitForDecoder)
        worker_->WaitForLoad(options_.paced_wait_seconds);
    switch (worker_->Phase()) {
        case VideoPhase::Loading:
            return;
        case VideoPhase::Failed:
            ReportFailure(worker_->Error());
            return;
        case VideoPhase::Ready:
            ready_raised_ = true;
            ready_pump_ = pumps_;
            texture_ = worker_->VideoSize();
            ready_.Raise();
            return;
    }
}

void HostVideoPlayer::PumpPlaying(double elapsed) {
    position_ += elapsed;
    bool started_over = false;
    for (int round = 0; round < kMaxCatchUpRounds; ++round) {
        if (options_.pacing == VideoPacing::WaitForDecoder)
            worker_->WaitForPictureAt(position_, options_.paced_wait_seconds);
        std::optional<QueuedPicture> due = worker_->TakeDue(position_);
        if (!due)
            break;
        started_over = started_over || due->pass > shown_->pass;
        ShowPicture(std::move(*due));
        if (options_.pacing == VideoPacing::RealTime)
            break;
    }
    HandOnSound();
    if (started_over) {
        ended_.Raise();
        return;
    }
    double end_time = 0.0;
    if (worker_->Finished(end_time) && position_ + kClockTolerance >= end_time) {
        reached_end_ = true;
        playing_ = false;
        SilenceSound();
        ended_.Raise();
    }
}

void HostVideoPlayer::ShowPicture(QueuedPicture picture) {
    if (shown_)
        worker_->GiveBack(std::move(*shown_));
    shown_ = std::move(picture);
    ++serial_;
}

// Muted, the sound of the last half second stays with the worker, so unmuting starts from the
// sound of the picture shown.
void HostVideoPlayer::HandOnSound() {
    const bool audible = audio_ && sound_ == VideoSound::On;
    std::vector<SoundChunk> due =
        worker_->TakeSoundDue(position_ + (audible ? kSoundLead : -kMutedSoundKept));
    if (!audible)
        return;
    for (SoundChunk& chunk : due) {
        if (!sound_level_ && !LevelWithPicture(chunk))
            continue;
        audio_->QueueVideoSound(chunk.samples, chunk.sample_rate, chunk.channels);
    }
}

// The first sound after a gap (the start, a stop, unmuting) is cut or padded with silence so
// that it plays at its time: the output plays it from now, and now is `position_`.
bool HostVideoPlayer::LevelWithPicture(SoundChunk& chunk) {
    if (chunk.channels <= 0 || chunk.sample_rate <= 0)
        return false;
    const std::size_t channels = static_cast<std::size_t>(chunk.channels);
    const double length = static_cast<double>(chunk.samples.size() / channels) / chunk.sample_rate;
    // Handed on at most the lead before its time; whatever a file's timestamps say, never
    // more than the chunk is cut.
    const double early = std::clamp(chunk.time - position_, -length, kSoundLead);
    const std::size_t values =
        static_cast<std::size_t>(std::lround(std::abs(early) * chunk.sample_rate)) * channels;
    if (early < 0.0) {
        if (values >= chunk.samples.size())
            return false;  // all of it belongs before the picture shown
        chunk.samples.erase(chunk.samples.begin(),
                            chunk.samples.begin() + static_cast<std::ptrdiff_t>(values));
    } else {
        chunk.samples.insert(chunk.samples.begin(), values, std::int16_t{0});
    }
    sound_level_ = true;
    return true;
}

void HostVideoPlayer::SilenceSound() {
    sound_level_ = false;
    if (audio_)
        audio_->StopVideoSound();
}

void HostVideoPlayer::ReportFailure(const std::string& reason) {
    failed_ = true;
    engine::LogError("Video cannot be played: " + url_ + ": " + reason);
    worker_.reset();
}

}  // namespace platform

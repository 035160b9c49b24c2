/*
 * Mixes two sources into each buffer the sound output asks for: a queue of video samples and a
 * list of voices, each a shared clip with a read position. Play and QueueVideoSound prepare their
 * samples before they take the mutex, so decoding and resampling do not hold up Fill on the
 * output's thread. The clip cache, the resampler and converted_ are used without the lock, so Fill
 * must not touch them.
 */
#include "platform/host/host_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/log.h"
#include "platform/host/sound_clip.h"

namespace platform {
namespace {

// Sums are made in 32 bits and clamped here: 30000 + 10000 gives 32767, where a plain cast would
// wrap to -25536.
std::int16_t Saturated(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

HostAudio::HostAudio(AudioOutput& output, std::filesystem::path sound_folder, SoundFormat wanted)
    : output_(output), sound_folder_(std::move(sound_folder)) {
    // Last: the output's thread may ask for the mix as soon as it is open.
    format_ = output_.Open(wanted, *this);
    if (format_)
        video_resampler_.emplace(*format_);
}

HostAudio::~HostAudio() {
    // The members are destroyed after this body, so the output is closed while the mutex, queue
    // and voices that Fill uses still exist.
    if (format_)
        output_.Close();
}

void HostAudio::Play(std::string_view clip, float volume) {
    if (!format_)
        return;
    Clip samples = ClipNamed(clip);
    if (!samples)
        return;
    const float level = std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard lock(mutex_);
    // One voice per clip name, so repeated calls rewind it and take the new volume instead of
    // growing the list.
    auto playing = std::find_if(voices_.begin(), voices_.end(),
                                [&](const Voice& voice) { return voice.clip == clip; });
    if (playing == voices_.end()) {
        voices_.push_back({std::string(clip), std::move(samples), 0, level});
        return;
    }
    playing->next = 0;
    playing->volume = level;
}

void HostAudio::Stop() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}

void HostAudio::QueueVideoSound(std::span<const std::int16_t> samples, int sample_rate,
                                int channels) {
    if (!format_)
        return;
    converted_.clear();
    if (!video_resampler_->Convert(samples, sample_rate, channels, converted_))
        return;
    // At 48000 Hz with two channels this is 3.0 * 48000 * 2 = 288000 samples.
    const auto most = static_cast<std::size_t>(kMaxQueuedVideoSeconds * format_->sample_rate) *
                      static_cast<std::size_t>(format_->channels);
    std::lock_guard lock(mutex_);
    video_.insert(video_.end(), converted_.begin(), converted_.end());
    if (video_.size() > most) {
        // Whole frames go, so the channels stay in their places.
        const std::size_t excess = video_.size() - most;
        const std::size_t channel_count = static_cast<std::size_t>(format_->channels);
        // Rounds up to a whole frame: with two channels an excess of 3 drops (3 + 1) / 2 * 2 = 4
        // samples.
        const std::size_t drop = (excess + channel_count - 1) / channel_count * channel_count;
        video_.erase(video_.begin(),
                     video_.begin() + static_cast<std::ptrdiff_t>(std::min(drop, video_.size())));
    }
}

void HostAudio::PauseVideoSound() {
    std::lock_guard lock(mutex_);
    video_held_ = true;
}

void HostAudio::ResumeVideoSound() {
    std::lock_guard lock(mutex_);
    video_held_ = false;
}

void HostAudio::StopVideoSound() {
    if (video_resampler_)
        video_resampler_->Reset();
    std::lock_guard lock(mutex_);
    video_.clear();
    video_held_ = false;
}

void HostAudio::Fill(std::span<std::int16_t> samples) {
    // Silence comes first: a held or short video queue leaves zeros, and the voices are added on
    // top.
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    std::lock_guard lock(mutex_);
    if (!video_held_) {
        const std::size_t count = std::min(samples.size(), video_.size());
        const auto end = video_.begin() + static_cast<std::ptrdiff_t>(count);
        std::copy(video_.begin(), end, samples.begin());
        video_.erase(video_.begin(), end);
    }
    for (Voice& voice : voices_) {
        // The subtraction cannot wrap: next grows by at most what is left, and finished voices are
        // erased below.
        const std::size_t count = std::min(samples.size(), voice.samples->size() - voice.next);
        for (std::size_t i = 0; i < count; ++i) {
            const float effect =
                static_cast<float>((*voice.samples)[voice.next + i]) * voice.volume;
            samples[i] = Saturated(samples[i] + static_cast<std::int32_t>(std::lround(effect)));
        }
        voice.next += count;
    }
    std::erase_if(voices_, [](const Voice& voice) { return voice.next >= voice.samples->size(); });
}

// Needs format_ to be set, which Play checks before it calls.
HostAudio::Clip HostAudio::ClipNamed(std::string_view clip) {
    if (auto known = clips_.find(clip); known != clips_.end())
        return known->second;
    const std::filesystem::path file = sound_folder_ / (std::string(clip) + ".wav");
    std::string error;
    Clip samples;
    if (auto decoded = DecodeSoundClip(file, *format_, error))
        samples = std::make_shared<const std::vector<std::int16_t>>(std::move(*decoded));
    else
        engine::LogWarning("Sound clip cannot be played: " + file.string() + ": " + error);
    // A failed clip is stored too, as null, so later calls find it here and neither decode nor
    // warn again.
    clips_.emplace(std::string(clip), samples);
    return samples;
}

}  // namespace platform

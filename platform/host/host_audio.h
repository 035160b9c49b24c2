#pragma once
// The desktop's sound: the effects (each clip a WAV file named after it, "StartScan.wav", in
// the folder of sounds delivered with the app) and the video's sound, mixed into one stream
// that a sound output (platform/audio_output.h) plays. The output is opened when this is made
// and closed when it goes; with no device, everything handed over is dropped and nothing is
// logged here (the output says, once, that there is no sound).
//
// The video's sound waits in a queue of its own, in the output's format: it plays in order,
// is held while the video is paused, and goes at once on a stop. The queue keeps at most
// kMaxQueuedVideoSeconds (the oldest goes first), so a video decoded far ahead of its time
// never piles up memory. An effect mixes over the video and plays to its end; playing the
// same clip again starts it over. A clip that cannot be read writes one warning
// "Sound clip cannot be played: <file>: <reason>" and stays silent.
//
// Main thread, apart from the output's thread, which only takes the mix.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_output.h"
#include "platform/host/sound_resampler.h"

namespace platform {

inline constexpr double kMaxQueuedVideoSeconds = 3.0;

class HostAudio final : public Audio, private SoundFeed {
  public:
    HostAudio(AudioOutput& output, std::filesystem::path sound_folder, SoundFormat wanted = {});
    ~HostAudio() override;
    HostAudio(const HostAudio&) = delete;
    HostAudio& operator=(const HostAudio&) = delete;

    void Play(std::string_view clip, float volume) override;
    void Stop() override;
    void QueueVideoSound(std::span<const std::int16_t> samples, int sample_rate,
                         int channels) override;
    void PauseVideoSound() override;
    void ResumeVideoSound() override;
    void StopVideoSound() override;

    // Whether a device plays the sound.
    bool HasOutput() const { return format_.has_value(); }

  private:
    using Clip = std::shared_ptr<const std::vector<std::int16_t>>;
    struct Voice {
        std::string clip;
        Clip samples;
        std::size_t next = 0;
        float volume = 1;
    };

    void Fill(std::span<std::int16_t> samples) override;
    // The clip's samples, read once; null when it cannot be played (warned once).
    Clip ClipNamed(std::string_view clip);

    AudioOutput& output_;
    std::filesystem::path sound_folder_;
    std::optional<SoundFormat> format_;
    std::optional<SoundResampler> video_resampler_;
    std::vector<std::int16_t> converted_;
    std::map<std::string, Clip, std::less<>> clips_;

    std::mutex mutex_;  // guards what the output's thread reads below
    std::deque<std::int16_t> video_;
    bool video_held_ = false;
    std::vector<Voice> voices_;
};

}  // namespace platform

#pragma once
// Short sound effects by name ("StartScan"), and the sound track of the video being played,
// handed over by the video player as the video plays it.
//
// The video's sound is handed on a little ahead of the picture it belongs to, so the output
// always has some in hand; it plays in order, and follows the video through the calls below.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

class Audio {
  public:
    virtual ~Audio() = default;
    // Plays the effect's clip from its start at `volume` (0 to 1); the same clip playing
    // already starts over.
    virtual void Play(std::string_view clip, float volume) = 0;
    // Silences every effect.
    virtual void Stop() = 0;

    // The next stretch of the video's sound: 16-bit samples, interleaved by channel.
    // A device without sound output drops it (the default).
    virtual void QueueVideoSound(std::span<const std::int16_t> /*samples*/, int /*sample_rate*/,
                                 int /*channels*/) {}
    // Holds the video's sound where it is (the video paused): what is queued waits.
    virtual void PauseVideoSound() {}
    // Goes on with what was held (the paused video plays again).
    virtual void ResumeVideoSound() {}
    // Silences the video's sound at once, dropping what is queued (stop, mute, unload, a new
    // video).
    virtual void StopVideoSound() {}
};

}  // namespace platform

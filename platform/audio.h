#pragma once
// Short sound effects by name ("StartScan"), and the sound track of the video being played,
// handed over by the video player as the video plays it.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

class Audio {
  public:
    virtual ~Audio() = default;
    virtual void Play(std::string_view clip) = 0;
    virtual void Stop() = 0;

    // The next stretch of the video's sound: 16-bit samples, interleaved by channel.
    // A device without sound output drops it (the default).
    virtual void QueueVideoSound(std::span<const std::int16_t> /*samples*/, int /*sample_rate*/,
                                 int /*channels*/) {}
    // Silences the video's sound at once, dropping what is queued (pause, stop, mute, unload).
    virtual void StopVideoSound() {}
};

}  // namespace platform

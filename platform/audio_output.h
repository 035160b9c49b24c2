#pragma once
// The machine's sound output: a device that plays 16-bit samples, interleaved by channel, and
// asks for them itself, on a thread of its own, as it plays (a pull, so what it plays is always
// the newest mix). The audio service (platform/host/host_audio.h) is its one user; nothing in
// the app talks to it.
//
// No device (a machine without sound, a test run, a driver that cannot start) is not an
// error: Open returns no format, writes at most one informational log line, and the sound is
// simply not heard.
//
// Open and Close from the main thread; the feed is called from the output's thread only
// between them.

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// 16-bit signed samples, `channels` interleaved, `sample_rate` frames a second.
struct SoundFormat {
    int sample_rate = 48000;
    int channels = 2;
};

// What the output plays: fills the whole span (silence where there is nothing to play).
// Called on the output's thread; must not block for long.
class SoundFeed {
  public:
    virtual ~SoundFeed() = default;
    virtual void Fill(std::span<std::int16_t> samples) = 0;
};

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Starts playing from `feed` in the device's format (as close to `wanted` as it can); no
    // format when there is no device. `feed` must outlive Close.
    virtual std::optional<SoundFormat> Open(SoundFormat wanted, SoundFeed& feed) = 0;
    // Stops asking the feed; after it returns the feed is not called again.
    virtual void Close() = 0;
};

}  // namespace platform

#pragma once
// A sound output for tests: plays nothing, and hands the feed's samples over when a test asks
// for the next stretch (Pull), as a device would ask for them while it plays. Made absent, it
// is a machine without sound: Open gives no format.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio_output.h"

namespace platform {

enum class OutputDevice { Present, Absent };

class RecordingAudioOutput final : public AudioOutput {
  public:
    explicit RecordingAudioOutput(OutputDevice device = OutputDevice::Present,
                                  SoundFormat granted = {})
        : device_(device), granted_(granted) {}

    std::optional<SoundFormat> Open(SoundFormat /*wanted*/, SoundFeed& feed) override {
        if (device_ == OutputDevice::Absent)
            return std::nullopt;
        feed_ = &feed;
        ++opens_;
        return granted_;
    }
    void Close() override { feed_ = nullptr; }

    // The next `seconds` of sound as the device would play it (empty when not open).
    std::vector<std::int16_t> Pull(double seconds) {
        if (!feed_)
            return {};
        const auto frames = static_cast<std::size_t>(seconds * granted_.sample_rate + 0.5);
        std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(granted_.channels));
        feed_->Fill(samples);
        return samples;
    }
    bool IsOpen() const { return feed_ != nullptr; }
    int Opens() const { return opens_; }
    SoundFormat Format() const { return granted_; }

  private:
    OutputDevice device_;
    SoundFormat granted_;
    SoundFeed* feed_ = nullptr;
    int opens_ = 0;
};

}  // namespace platform

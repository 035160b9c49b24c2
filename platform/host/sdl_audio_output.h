#pragma once
// The desktop's sound output on SDL2's audio (whatever driver SDL picks, or SDL_AUDIODRIVER
// names: pulseaudio, pipewire, alsa, or "disk" / "dummy" for a machine without speakers).
// Only SDL's audio part is started, so it lives beside the window's own library.
//
// No device: Open writes one line "No sound output: <SDL's reason>" and gives no format;
// ALSA's own messages on the way are kept off stderr.

#include <cstdint>
#include <optional>

#include "platform/audio_output.h"

namespace platform {

class SdlAudioOutput final : public AudioOutput {
  public:
    SdlAudioOutput() = default;
    ~SdlAudioOutput() override { Close(); }
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    std::optional<SoundFormat> Open(SoundFormat wanted, SoundFeed& feed) override;
    void Close() override;

  private:
    static void FillFromFeed(void* self, std::uint8_t* stream, int bytes);

    SoundFeed* feed_ = nullptr;
    std::uint32_t device_ = 0;
    bool started_ = false;  // SDL's audio part is initialised
};

}  // namespace platform

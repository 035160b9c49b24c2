#include "platform/host/sdl_audio_output.h"

#include <SDL.h>
#include <alsa/error.h>

#include <algorithm>
#include <string>

#include "engine/log.h"

namespace platform {
namespace {

// About 21 ms at 48 kHz: short enough that a pause is heard at once.
constexpr Uint16 kDeviceFrames = 1024;
constexpr int kMaxChannels = 8;

// ALSA writes its own complaints to stderr while SDL looks for a device (a machine without a
// sound card gets a screenful); SDL's reason, said once, is all the reader needs.
void KeepAlsaQuiet(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                   const char* /*format*/, ...) {}

void SayNoSound() {
    engine::Log(std::string("No sound output: ") + SDL_GetError());
}

}  // namespace

std::optional<SoundFormat> SdlAudioOutput::Open(SoundFormat wanted, SoundFeed& feed) {
    Close();
    snd_lib_error_set_handler(&KeepAlsaQuiet);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SayNoSound();
        return std::nullopt;
    }
    started_ = true;
    SDL_AudioSpec want{};
    want.freq = wanted.sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::clamp(wanted.channels, 1, kMaxChannels));
    want.samples = kDeviceFrames;
    want.callback = &SdlAudioOutput::FillFromFeed;
    want.userdata = this;
    SDL_AudioSpec have{};
    feed_ = &feed;
    device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0 || have.channels == 0 || have.channels > kMaxChannels) {
        SayNoSound();
        Close();
        return std::nullopt;
    }
    SDL_PauseAudioDevice(device_, 0);
    return SoundFormat{have.freq, have.channels};
}

void SdlAudioOutput::Close() {
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);  // waits for a running fill to end
    device_ = 0;
    feed_ = nullptr;
    if (started_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
}

void SdlAudioOutput::FillFromFeed(void* self, std::uint8_t* stream, int bytes) {
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const auto count = static_cast<std::size_t>(std::max(bytes, 0)) / sizeof(std::int16_t);
    static_cast<SdlAudioOutput*>(self)->feed_->Fill({samples, count});
}

}  // namespace platform

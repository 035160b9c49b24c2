#pragma once
// Turns decoded sound of any rate, channel count and sample format into the sound output's
// format (16-bit, interleaved, its rate and channels) with libswresample. The converter is
// kept while the input keeps its shape and made anew when the shape changes; Reset drops the
// few samples it holds between calls (a stop, or a new video, starts clean).
//
// One thread at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio_output.h"

struct SwrContext;

namespace platform {

class SoundResampler {
  public:
    explicit SoundResampler(SoundFormat out) : out_(out) {}
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    // 16-bit interleaved input; the converted samples are appended to `out`. False when this
    // input cannot be converted (nothing appended).
    bool Convert(std::span<const std::int16_t> in, int sample_rate, int channels,
                 std::vector<std::int16_t>& out);
    // FFmpeg's decoded form: `planes` as a frame's extended_data, `frames` samples a channel,
    // `sample_format` an AVSampleFormat.
    bool Convert(const std::uint8_t* const* planes, int frames, int sample_format, int sample_rate,
                 int channels, std::vector<std::int16_t>& out);
    // Appends what the converter still holds (the end of a clip).
    void Flush(std::vector<std::int16_t>& out);
    void Reset();

    SoundFormat Format() const { return out_; }

  private:
    bool Prepare(int sample_format, int sample_rate, int channels);
    void Run(const std::uint8_t* const* planes, int frames, std::vector<std::int16_t>& out);

    SoundFormat out_;
    SwrContext* context_ = nullptr;
    int in_format_ = -1;
    int in_rate_ = 0;
    int in_channels_ = 0;
};

}  // namespace platform

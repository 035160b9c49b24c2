/*
 * Feeds sound through one libswresample context and appends the result to the caller's vector.
 * Both Convert forms end in the same path: Prepare makes sure the context fits the input's shape,
 * then Run converts. A null context means that nothing is held, so Flush then does nothing and the
 * next Convert builds a new one.
 */
#include "platform/host/sound_resampler.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace platform {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxSampleRate = 384000;

}  // namespace

SoundResampler::~SoundResampler() {
    swr_free(&context_);
}

bool SoundResampler::Convert(std::span<const std::int16_t> in, int sample_rate, int channels,
                             std::vector<std::int16_t>& out) {
    // Empty input with a valid channel count is a success that appends nothing and leaves the
    // context alone.
    if (channels <= 0 || in.empty())
        return channels > 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.data());
    // Whole frames only: 7 samples in stereo give 3 frames, and the odd sample is left out.
    const int frames = static_cast<int>(in.size() / static_cast<std::size_t>(channels));
    return Convert(&bytes, frames, AV_SAMPLE_FMT_S16, sample_rate, channels, out);
}

bool SoundResampler::Convert(const std::uint8_t* const* planes, int frames, int sample_format,
                             int sample_rate, int channels, std::vector<std::int16_t>& out) {
    if (!Prepare(sample_format, sample_rate, channels))
        return false;
    Run(planes, frames, out);
    return true;
}

void SoundResampler::Flush(std::vector<std::int16_t>& out) {
    if (context_)
        Run(nullptr, 0, out);
}

void SoundResampler::Reset() {
    swr_free(&context_);
}

bool SoundResampler::Prepare(int sample_format, int sample_rate, int channels) {
    if (context_ && sample_format == in_format_ && sample_rate == in_rate_ &&
        channels == in_channels_)
        return true;
    // Freed before the checks, so a refused shape leaves no context behind and the remembered
    // shape can't match by accident. Samples held from the former shape are dropped with it.
    swr_free(&context_);
    if (channels <= 0 || channels > kMaxChannels || sample_rate <= 0 ||
        sample_rate > kMaxSampleRate || out_.channels <= 0 || out_.sample_rate <= 0)
        return false;
    AVChannelLayout in_layout{};
    AVChannelLayout out_layout{};
    av_channel_layout_default(&in_layout, channels);
    av_channel_layout_default(&out_layout, out_.channels);
    const int result =
        swr_alloc_set_opts2(&context_, &out_layout, AV_SAMPLE_FMT_S16, out_.sample_rate, &in_layout,
                            static_cast<AVSampleFormat>(sample_format), sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (result < 0 || swr_init(context_) < 0) {
        swr_free(&context_);
        return false;
    }
    in_format_ = sample_format;
    in_rate_ = sample_rate;
    in_channels_ = channels;
    return true;
}

void SoundResampler::Run(const std::uint8_t* const* planes, int frames,
                         std::vector<std::int16_t>& out) {
    // An upper bound that counts samples held from earlier calls too. The vector grows by that
    // much and is then cut to what came out: with a bound of 1200 frames and 1114 converted,
    // stereo grows by 2400 samples and keeps 2228. A failed conversion counts as 0, which restores
    // the old size.
    const int capacity = swr_get_out_samples(context_, frames);
    if (capacity <= 0)
        return;
    const std::size_t channels = static_cast<std::size_t>(out_.channels);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(capacity) * channels);
    auto* into = reinterpret_cast<std::uint8_t*>(out.data() + start);
    const int converted =
        swr_convert(context_, &into, capacity, const_cast<const std::uint8_t**>(planes), frames);
    out.resize(start + static_cast<std::size_t>(std::max(converted, 0)) * channels);
}

}  // namespace platform

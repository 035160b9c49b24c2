/*
 * Decodes one sound file in a single pass: packets go from the demuxer to the decoder, frames from
 * the decoder to the resampler, and the converted samples pile up in one vector that the caller
 * receives. A decoder object is built for each call and dropped at its end, so one object serves
 * one file. A failure fills `error` and returns nothing; samples gathered until then go with the
 * object.
 */
#include "platform/host/sound_clip.h"

#include <memory>

#include "platform/host/sound_resampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace platform {
namespace {

// FFmpeg's free functions take the pointer's address to null it; here that touches only the
// parameter.
struct FormatClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::string FfmpegError(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return what + ": " + text;
}

// Everything one decode needs, freed together.
class ClipDecoder {
  public:
    explicit ClipDecoder(SoundFormat format) : resampler_(format) {
        // Counted in single samples, not in frames: 48000 Hz in stereo allows 10.0 * 48000 * 2 =
        // 960000.
        max_samples_ = static_cast<std::size_t>(kMaxClipSeconds * format.sample_rate) *
                       static_cast<std::size_t>(format.channels);
    }

    std::optional<std::vector<std::int16_t>> Decode(const std::filesystem::path& file,
                                                    std::string& error) {
        if (!Open(file, error))
            return std::nullopt;
        while (true) {
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read == AVERROR_EOF)
                break;
            if (read < 0) {
                error = FfmpegError("cannot read", read);
                return std::nullopt;
            }
            const bool ours = packet_->stream_index == stream_;
            // Packets of other streams are dropped, with 0 standing for "no error". The packet is
            // released before the result is looked at, so no way out of the loop keeps its data.
            const int sent = ours ? avcodec_send_packet(codec_.get(), packet_.get()) : 0;
            av_packet_unref(packet_.get());
            if (sent < 0) {
                error = FfmpegError("cannot decode", sent);
                return std::nullopt;
            }
            // Emptying the decoder after each packet makes room for the next one, which could
            // otherwise be turned away with EAGAIN.
            if (ours && !TakeFrames(error))
                return std::nullopt;
        }
        // A null packet says that no more input comes, so the decoder gives up the frames it held
        // back. The resampler is flushed only after those have passed through it, since its
        // remainder is the very end of the clip.
        avcodec_send_packet(codec_.get(), nullptr);
        if (!TakeFrames(error))
            return std::nullopt;
        resampler_.Flush(samples_);
        return std::move(samples_);
    }

  private:
    bool Open(const std::filesystem::path& file, std::string& error) {
        AVFormatContext* format = avformat_alloc_context();
        if (!format) {
            error = "out of memory";
            return false;
        }
        // The context frees this string itself, so it must come from FFmpeg's allocator.
        format->format_whitelist = av_strdup("wav");
        int result = avformat_open_input(&format, file.c_str(), nullptr, nullptr);
        if (result < 0) {
            error = FfmpegError("cannot open", result);
            return false;  // avformat_open_input freed the context
        }
        // Ownership starts only here: had format_ held the context during the open, a failure
        // would free it twice.
        format_.reset(format);
        if ((result = avformat_find_stream_info(format, nullptr)) < 0) {
            error = FfmpegError("cannot read the streams", result);
            return false;
        }
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) {
            error = "no sound in the file";
            return false;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!codec_ || !packet_ || !frame_) {
            error = "out of memory";
            return false;
        }
        avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar);
        if ((result = avcodec_open2(codec_.get(), codec, nullptr)) < 0) {
            error = FfmpegError("cannot open the decoder", result);
            return false;
        }
        return true;
    }

    bool TakeFrames(std::string& error) {
        while (avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
            const bool converted =
                resampler_.Convert(frame_->extended_data, frame_->nb_samples, frame_->format,
                                   frame_->sample_rate, frame_->ch_layout.nb_channels, samples_);
            av_frame_unref(frame_.get());
            if (!converted) {
                error = "sound in a form that cannot be converted";
                return false;
            }
            // Checked after each frame, so a long file is given up soon after it passes the limit,
            // not decoded to its end.
            if (samples_.size() > max_samples_) {
                error = "longer than a sound effect may be";
                return false;
            }
        }
        return true;
    }

    SoundResampler resampler_;
    std::size_t max_samples_ = 0;
    std::unique_ptr<AVFormatContext, FormatClose> format_;
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    int stream_ = -1;
    std::vector<std::int16_t> samples_;
};

}  // namespace

std::optional<std::vector<std::int16_t>> DecodeSoundClip(const std::filesystem::path& file,
                                                         SoundFormat format, std::string& error) {
    return ClipDecoder(format).Decode(file, error);
}

}  // namespace platform

/*
 * Converts RGBA pictures to YUV 4:2:0, encodes them and writes the packets into an MP4 file. The
 * constructor opens the container, encoder and file and writes the header; Add sends one picture
 * and drains the packets that are ready; Finish flushes the encoder and writes the trailer. The
 * steps share one State holding the FFmpeg handles, and a failure in one of them throws through
 * Fail. After Finish, Add throws and a second Finish does nothing.
 */
#include "render/video_encoder.h"

#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace render {

// Owns the FFmpeg handles, which start null so that a constructor failing halfway can still
// release what it had opened.
struct VideoEncoder::State {
    std::string file;
    int width = 0;
    int height = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* convert = nullptr;
    long frames = 0;
    bool finished = false;

    // FFmpeg error codes are negative; with the default of 0 the message ends after the step.
    [[noreturn]] void Fail(const std::string& step, int code = 0) const {
        std::string reason;
        if (code < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            reason = std::string(": ") + text;
        }
        throw std::runtime_error("cannot record " + file + ": " + step + reason);
    }

    // Runs after each send, until the encoder wants more input (EAGAIN) or has been flushed (EOF).
    // One picture may yield no packet or several, because encoders can hold pictures back.
    void Drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                Fail("encoding", got);
            // The muxer may pick its own time base when the header is written, so timestamps are
            // converted: tick 30 at 1/30 s becomes 15360 if the stream counts in 1/15360 s.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves it blank, so the same packet can
            // be filled again.
            if (const int wrote = av_interleaved_write_frame(format, packet); wrote < 0)
                Fail("writing", wrote);
        }
    }

    ~State() {
        sws_freeContext(convert);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            // The file handle is reached through the format context, so it must be closed before
            // the context is freed.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

VideoEncoder::VideoEncoder(const std::filesystem::path& file, int width, int height,
                           int frames_per_second)
    : state_(std::make_unique<State>()) {
    // This setting applies to FFmpeg in the whole process, not just to this encoder.
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are no news on the console
    State& s = *state_;
    s.file = file.string();
    s.width = width;
    s.height = height;
    // YUV 4:2:0 stores colour at half the width and height, hence the even sizes.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
        s.Fail("the picture size " + std::to_string(width) + "x" + std::to_string(height) +
               " must be positive and even");
    if (const int made = avformat_alloc_output_context2(&s.format, nullptr, "mp4", s.file.c_str());
        made < 0)
        s.Fail("opening the MP4 container", made);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder)
        encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        s.Fail("finding an H.264 or MPEG-4 encoder");
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(encoder);
    if (!s.stream || !s.codec)
        s.Fail("allocating the encoder");
    s.codec->width = width;
    s.codec->height = height;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    s.codec->time_base = AVRational{1, frames_per_second};
    s.codec->framerate = AVRational{frames_per_second, 1};
    // Allows at most two seconds between key frames, 60 pictures at 30 per second, which keeps
    // seeking quick.
    s.codec->gop_size = frames_per_second * 2;
    s.codec->bit_rate = 4'000'000;
    // MP4 keeps the codec headers in the container and not in the stream; the flag has to be set
    // before avcodec_open2 to take effect.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (encoder->id == AV_CODEC_ID_H264)
        av_opt_set(s.codec->priv_data, "preset", "veryfast", 0);
    if (const int opened = avcodec_open2(s.codec, encoder, nullptr); opened < 0)
        s.Fail("starting the encoder", opened);
    // Copied after opening, when the encoder has produced its headers, and before
    // avformat_write_header, which needs them.
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.stream->time_base = s.codec->time_base;
    if (const int opened = avio_open(&s.format->pb, s.file.c_str(), AVIO_FLAG_WRITE); opened < 0)
        s.Fail("creating the file", opened);
    if (const int wrote = avformat_write_header(s.format, nullptr); wrote < 0)
        s.Fail("writing the header", wrote);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    // av_frame_get_buffer sizes its allocation from these three fields, so they come first.
    s.frame->format = AV_PIX_FMT_YUV420P;
    s.frame->width = width;
    s.frame->height = height;
    if (av_frame_get_buffer(s.frame, 0) < 0)
        s.Fail("allocating a frame");
    s.convert = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.convert)
        s.Fail("setting up the colour conversion");
}

VideoEncoder::~VideoEncoder() {
    try {
        // Reached only if the constructor succeeded, so there is a header for the trailer to
        // complete.
        Finish();
    } catch (const std::exception&) {
        // A destructor cannot report; Finish() called by the owner does.
    }
}

void VideoEncoder::Add(const RgbaImage& picture) {
    State& s = *state_;
    if (s.finished)
        s.Fail("a picture after the end of the film");
    if (picture.width != s.width || picture.height != s.height)
        s.Fail("a picture of " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + " in a film of " + std::to_string(s.width) + "x" +
               std::to_string(s.height));
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a fresh one in that case, so the conversion does not overwrite it.
    if (av_frame_make_writable(s.frame) < 0)
        s.Fail("reusing the frame");
    const std::uint8_t* rows[1] = {picture.pixels.data()};
    // Four bytes per RGBA pixel with no padding between rows: 640 pixels make 2560 bytes.
    const int strides[1] = {picture.width * 4};
    sws_scale(s.convert, rows, strides, 0, s.height, s.frame->data, s.frame->linesize);
    // One tick is one picture in the codec's time base, so the running count doubles as the
    // timestamp, starting at 0.
    s.frame->pts = s.frames++;
    if (const int sent = avcodec_send_frame(s.codec, s.frame); sent < 0)
        s.Fail("encoding", sent);
    s.Drain();
}

void VideoEncoder::Finish() {
    State& s = *state_;
    if (s.finished)
        return;
    // Set before the work, so that if a step below throws, the destructor does not try to finish a
    // second time.
    s.finished = true;
    // A null frame tells the encoder that no more pictures follow; Drain then collects those it
    // held back, which must be written before the trailer.
    avcodec_send_frame(s.codec, nullptr);
    s.Drain();
    if (const int wrote = av_write_trailer(s.format); wrote < 0)
        s.Fail("writing the end of the film", wrote);
}

long VideoEncoder::FramesWritten() const {
    return state_->frames;
}

}  // namespace render

/*
 * Turns the bytes of a VideoSource into scaled RGBA pictures and 16-bit sound, one step at a time,
 * with FFmpeg demuxing and decoding. Open must succeed before Next or Rewind, since it creates the
 * contexts they use. Next first takes what the decoders already hold and reads another packet only
 * when neither has anything to give. FFmpeg pulls bytes through ReadBytes and SeekBytes, and a
 * byte budget renewed before each demuxer step limits what one step may read. At the end of the
 * file the decoders are drained, and Rewind seeks back and clears that state for another pass. The
 * first failure recorded is the one Error() keeps.
 */
#include "platform/host/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// 2 << 20 is 2,097,152 bytes, which bounds how much FFmpeg reads to recognise the format and its
// streams.
constexpr std::int64_t kProbeBytes = 2 << 20;
constexpr std::int64_t kAnalyzeMicroseconds = 2'000'000;
// Damaged packets are skipped until the 25th failure in a row; a single decoded frame, picture or
// sound, sets the count back to 0.
constexpr int kMaxFailedPacketsInARow = 24;
constexpr int kMaxSampleRate = 192'000;
// Bytes the header may take (an hour-long mp4's index is a few megabytes).
constexpr std::int64_t kMaxHeaderBytes = 64LL << 20;

// An unknown code still leaves a generic text in the buffer, so the result of av_strerror needs no
// check.
std::string FfmpegReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Nested resources (playlists, references to other files) are never opened: a video is the
// bytes of its one URL.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    (void)url;
    return AVERROR(EPERM);
}

// The box turns with the video: a portrait video fits a portrait box.
TextureSize FitInto(TextureSize video, TextureSize box) {
    // A 1080x1920 video with a 1920x1080 box gets a 1080x1920 box; a square video counts as
    // landscape.
    if ((video.height > video.width) != (box.height > box.width))
        std::swap(box.width, box.height);
    // Small videos keep their size; nothing is scaled up.
    if (video.width <= box.width && video.height <= box.height)
        return video;
    // The smaller ratio makes both sides fit: 4096x1024 in 1920x1080 gives min(0.469, 1.055), so
    // 1920x480.
    const double scale = std::min(static_cast<double>(box.width) / video.width,
                                  static_cast<double>(box.height) / video.height);
    // The floor of 2 keeps a very thin video from rounding to nothing: 4096x1 becomes 1920x2, not
    // 1920x0.
    return {std::max(2, static_cast<int>(video.width * scale)),
            std::max(2, static_cast<int>(video.height * scale))};
}

// Pictures a second the stream states, 0 when it states no usable rate.
double DeclaredFpsOf(const AVStream& stream) {
    // The average rate is tried first; the second is used only when the average is unset or
    // outside 1 to 240. For example, 30000/1001 gives about 29.97.
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            const double fps = av_q2d(rate);
            if (fps >= 1.0 && fps <= 240.0)
                return fps;
        }
    }
    return 0.0;
}

// A few slices are enough to keep the conversion off the decoder's path; each thread keeps
// buffers of its own.
std::int64_t ScaleThreads() {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1.
    return std::clamp<std::int64_t>(std::thread::hardware_concurrency(), 1, 4);
}

}  // namespace

VideoDecoder::VideoDecoder(std::unique_ptr<VideoSource> source, VideoLimits limits)
    : source_(std::move(source)), limits_(limits) {
    // FFmpeg's own messages stay off stderr: a video that fails says why in one line of ours.
    static std::once_flag quiet;
    // The log level is global to the process, so setting it once serves every decoder.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

VideoDecoder::~VideoDecoder() {
    // These calls accept null, so a decoder whose Open stopped halfway is released by the same
    // path. The demuxer is closed before the io_ it reads through.
    sws_freeContext(scaler_);
    av_frame_free(&converted_);
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_context_);
    avcodec_free_context(&audio_context_);
    avformat_close_input(&format_);
    if (io_) {
        // avformat_close_input leaves a caller's own io alone, so it is freed here. The buffer is
        // taken from io_ because FFmpeg may have replaced the one allocated in Open.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

bool VideoDecoder::Fail(const std::string& what, int ffmpeg_error) {
    // The source's own reason wins, because FFmpeg only sees the plain EIO that ReadBytes and
    // SeekBytes return.
    if (!source_->Error().empty())
        return Fail(source_->Error());
    return Fail(what + ": " + FfmpegReason(ffmpeg_error));
}

bool VideoDecoder::Fail(const std::string& why) {
    // Later failures are often consequences of the first, so they don't overwrite it. The constant
    // false lets callers write "return Fail(...)".
    if (error_.empty())
        error_ = why;
    return false;
}

int VideoDecoder::ReadBytes(void* opaque, std::uint8_t* into, int size) {
    auto* self = static_cast<VideoDecoder*>(opaque);
    // The budget is checked before the read, not against its size, so the last read allowed may go
    // past the limit by less than its own length.
    if (self->read_budget_ <= 0) {
        // A demuxer step that keeps reading is a file claiming one huge packet or header.
        self->Fail("refused: more than " + std::to_string(self->read_limit_) +
                   " bytes for one step of the file");
        return AVERROR(EFBIG);
    }
    const int count = self->source_->Read(into, size);
    if (count < 0)
        return AVERROR(EIO);
    self->read_budget_ -= count;
    // FFmpeg expects AVERROR_EOF at the end of the data, whereas a VideoSource reports it as 0.
    return count == 0 ? AVERROR_EOF : count;
}

std::int64_t VideoDecoder::SeekBytes(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<VideoDecoder*>(opaque);
    VideoSource& source = *self->source_;
    // With AVSEEK_SIZE FFmpeg asks for the total size and the position must not move; an unknown
    // size is answered with ENOSYS.
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = source.Size();
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    std::int64_t target = offset;
    // AVSEEK_FORCE is only a hint added to whence, so it is masked off before the comparison.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = source.Position() + offset;
            break;
        case SEEK_END: {
            const std::int64_t size = source.Size();
            if (size < 0)
                return AVERROR(ENOSYS);
            // Offsets from the end are normally negative: size 1000 and offset -100 give 900.
            target = size + offset;
            break;
        }
        default:
            return AVERROR(EINVAL);
    }
    return source.Seek(target) ? target : AVERROR(EIO);
}

bool VideoDecoder::Open() {
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    format_ = avformat_alloc_context();
    // The buffer must come from av_malloc, since FFmpeg may free or replace it. It is ours until
    // avio_alloc_context succeeds; from then on it is reached through io_.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!packet_ || !frame_ || !format_ || !buffer) {
        av_free(buffer);
        return Fail("out of memory");
    }
    // The 0 makes the context read-only. FFmpeg keeps `this` for its callbacks, so the object must
    // stay at one address while io_ exists.
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, &VideoDecoder::ReadBytes, nullptr,
                             &VideoDecoder::SeekBytes);
    if (!io_) {
        av_free(buffer);
        return Fail("out of memory");
    }
    format_->pb = io_;
    // Tells FFmpeg that pb belongs to the caller, so closing the input doesn't free it.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = &RefuseNestedOpen;
    format_->max_streams = static_cast<int>(limits_.max_streams);
    format_->probesize = kProbeBytes;
    format_->max_analyze_duration = kAnalyzeMicroseconds;
    AllowReading(kMaxHeaderBytes);
    // On failure this call frees format_ and sets it to null, which the destructor copes with. No
    // URL is given because the bytes come from io_.
    int result = avformat_open_input(&format_, nullptr, nullptr, nullptr);
    if (result < 0)
        return Fail("cannot open the video", result);
    // Probing decodes a little: with the same bound on picture size as playing.
    std::vector<AVDictionary*> stream_options(format_->nb_streams, nullptr);
    // avformat_find_stream_info takes one dictionary per stream. They remain ours, so they are
    // freed below before the result is looked at.
    for (AVDictionary*& options : stream_options)
        av_dict_set_int(&options, "max_pixels", limits_.max_pixels, 0);
    // The probe's own allowance plus one packet of the largest size: 2 MiB + 16 MiB = 18 MiB with
    // the default limits.
    AllowReading(kProbeBytes + limits_.max_packet_bytes);
    result = avformat_find_stream_info(format_, stream_options.data());
    for (AVDictionary*& options : stream_options)
        av_dict_free(&options);
    if (result < 0)
        return Fail("cannot read the video's streams", result);
    return OpenStreams();
}

bool VideoDecoder::OpenStreams() {
    video_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video_stream_ < 0)
        return Fail("no video stream", video_stream_);
    const AVCodecParameters& video = *format_->streams[video_stream_]->codecpar;
    // Sides and area are limited separately: by default 4096x4096 passes both side checks, but its
    // 16,777,216 pixels exceed the 9,437,184 allowed. The product is computed in 64 bits so that
    // it cannot overflow an int.
    if (video.width <= 0 || video.height <= 0 || video.width > limits_.max_width ||
        video.height > limits_.max_height ||
        static_cast<std::int64_t>(video.width) * video.height > limits_.max_pixels) {
        return Fail("refused: the video states " + std::to_string(video.width) + "x" +
                    std::to_string(video.height) + " pixels (at most " +
                    std::to_string(limits_.max_width) + "x" + std::to_string(limits_.max_height) +
                    ")");
    }
    video_size_ = {video.width, video.height};
    // The texture size is settled here for the whole video; pictures that change size later are
    // still scaled to it.
    texture_ = FitInto(video_size_, limits_.max_texture);
    declared_fps_ = DeclaredFpsOf(*format_->streams[video_stream_]);
    // Without a usable rate, pictures are taken to last 1/25 s, or 0.04 s.
    frame_duration_ = declared_fps_ > 0.0 ? 1.0 / declared_fps_ : 1.0 / 25.0;
    const std::int64_t start = format_->streams[video_stream_]->start_time;
    // When the stream states no start time, ConvertPicture sets it from the first picture.
    if (start != AV_NOPTS_VALUE) {
        start_seconds_ = SecondsOf(start, video_stream_);
        start_known_ = true;
    }
    if (!OpenDecoder(video_stream_, video_context_))
        return false;
    // Passing the video stream as the related one makes FFmpeg prefer sound from the same
    // programme.
    audio_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video_stream_, nullptr, 0);
    if (audio_stream_ >= 0 && !OpenDecoder(audio_stream_, audio_context_)) {
        audio_stream_ = -1;  // a video whose sound cannot be decoded still plays, silent
        error_.clear();
    }
    return true;
}

bool VideoDecoder::OpenDecoder(int stream, AVCodecContext*& context) {
    const AVStream& av_stream = *format_->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(av_stream.codecpar->codec_id);
    if (!codec)
        return Fail("no decoder for " +
                    std::string(avcodec_get_name(av_stream.codecpar->codec_id)));
    context = avcodec_alloc_context3(codec);
    if (!context)
        return Fail("out of memory");
    int result = avcodec_parameters_to_context(context, av_stream.codecpar);
    if (result < 0)
        return Fail("cannot set up the decoder", result);
    context->pkt_timebase = av_stream.time_base;
    // The decoder itself then refuses larger pictures that turn up mid-stream, whatever size the
    // container stated.
    context->max_pixels = limits_.max_pixels;
    // FFmpeg's own choice is one thread per core and one more, up to 16, and every frame
    // thread keeps decoded pictures of its own: on a big machine they held twice the memory of
    // the player's ring for no picture it needed sooner.
    context->thread_count = static_cast<int>(
        std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                             static_cast<unsigned>(std::max(limits_.decode_threads, 1))));
    // The fields above must be set before this call, which reads them and starts the threads. With
    // the default limit of 8, a 16-core machine gets 8 threads, and one that reports 0 cores gets
    // 1.
    result = avcodec_open2(context, codec, nullptr);
    if (result < 0)
        return Fail("cannot open the decoder", result);
    return true;
}

double VideoDecoder::SecondsOf(std::int64_t timestamp, int stream) const {
    // The result is on the stream's own clock, with the start not yet taken off: 180000 in units
    // of 1/90000 is 2.0 s.
    return static_cast<double>(timestamp) * av_q2d(format_->streams[stream]->time_base);
}

VideoDecoder::Step VideoDecoder::Next(RgbaPicture& picture, SoundChunk& sound) {
    for (;;) {
        // Video comes first, so a waiting picture is returned before waiting sound.
        for (AVCodecContext* context : {video_context_, audio_context_}) {
            if (!context || (context == video_context_ ? video_done_ : audio_done_))
                continue;
            const int result = avcodec_receive_frame(context, frame_);
            if (result == 0) {
                failed_packets_ = 0;
                const bool converted =
                    context == video_context_ ? ConvertPicture(picture) : ConvertSound(sound);
                // Gives the decoded buffers back to the decoder on success and failure alike; the
                // converted copy is already in the caller's object.
                av_frame_unref(frame_);
                if (!converted)
                    return Step::Failed;
                return context == video_context_ ? Step::Picture : Step::Sound;
            }
            // EAGAIN normally means "send more input". While draining no input will follow, so it
            // counts as the end of that decoder.
            const bool done = result == AVERROR_EOF || (draining_ && result == AVERROR(EAGAIN));
            if (done)
                (context == video_context_ ? video_done_ : audio_done_) = true;
            else if (result != AVERROR(EAGAIN) && ++failed_packets_ > kMaxFailedPacketsInARow) {
                // This also bounds the loop while draining, when no packet is read and a decoder
                // could go on returning errors.
                Fail("the video cannot be decoded", result);
                return Step::Failed;
            }
        }
        if (draining_ && video_done_ && (!audio_context_ || audio_done_)) {
            // A file that gave no picture at all is a failure, not a normal end. Rewind leaves
            // this count alone, so it covers all passes.
            if (pictures_decoded_ == 0) {
                if (last_decode_error_ != 0)
                    Fail("no picture could be decoded", last_decode_error_);
                else
                    Fail("no picture could be decoded: the file ends before its first picture");
                return Step::Failed;
            }
            return Step::End;
        }
        // Once draining, the loop goes round without reading until both decoders are empty.
        if (!draining_ && !ReadPacket())
            return Step::Failed;
    }
}

void VideoDecoder::AllowReading(std::int64_t bytes) {
    read_limit_ = bytes;
    read_budget_ = bytes;
}

bool VideoDecoder::ReadPacket() {
    // Two extra buffers leave room for container data around the largest packet and for the reader
    // filling whole buffers: 16,777,216 + 131,072 bytes by default.
    AllowReading(limits_.max_packet_bytes + 2 * kIoBufferBytes);
    const int result = av_read_frame(format_, packet_);
    // A demuxer error at the end of the bytes also counts as the end, so a cut-off file still
    // plays what it holds. An error reported by the source rules out that second case.
    if (result == AVERROR_EOF || (result < 0 && avio_feof(io_) && source_->Error().empty())) {
        draining_ = true;
        // A null packet starts draining: the decoder then hands out the frames it held back for
        // reordering.
        avcodec_send_packet(video_context_, nullptr);
        if (audio_context_)
            avcodec_send_packet(audio_context_, nullptr);
        return true;
    }
    if (result < 0)
        return Fail("cannot read the video", result);  // keeps a refusal of ReadBytes first
    if (packet_->size > limits_.max_packet_bytes) {
        // The size is copied first because av_packet_unref resets it to 0.
        const int size = packet_->size;
        av_packet_unref(packet_);
        return Fail("refused: a packet of " + std::to_string(size) + " bytes");
    }
    // Packets of other streams are read and dropped. An audio_stream_ of -1 matches none, as
    // stream indices start at 0.
    AVCodecContext* context = packet_->stream_index == video_stream_   ? video_context_
                              : packet_->stream_index == audio_stream_ ? audio_context_
                                                                       : nullptr;
    if (context) {
        const int sent = avcodec_send_packet(context, packet_);
        // A packet the decoder rejects is skipped and its error remembered for Next's final
        // message. EAGAIN is not counted, because it says nothing about the packet's data.
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            last_decode_error_ = sent;
            if (++failed_packets_ > kMaxFailedPacketsInARow) {
                av_packet_unref(packet_);
                return Fail("the video cannot be decoded", sent);
            }
        }
    }
    // av_read_frame overwrites the packet without releasing it, so each packet must be
    // unreferenced before the next read.
    av_packet_unref(packet_);
    return true;
}

// The RGBA conversion runs in slices on the scaler's own threads: at 1080p it costs a good part
// of a picture's decoding, and on the decoding thread alone it held the decoder back.
bool VideoDecoder::MakeScaler() {
    const int format = frame_->format;
    // The scaler is kept while the input's size and pixel format stay the same; the output size
    // never changes after Open.
    if (scaler_ && scaler_input_.width == frame_->width && scaler_input_.height == frame_->height &&
        scaler_format_ == format)
        return true;
    sws_freeContext(scaler_);
    scaler_ = sws_alloc_context();
    if (!scaler_)
        return false;
    // The options are set by name because sws_getContext has no parameter for threads; they must
    // be in place before sws_init_context.
    const std::pair<const char*, std::int64_t> options[] = {
        {"srcw", frame_->width},     {"srch", frame_->height},    {"src_format", format},
        {"dstw", texture_.width},    {"dsth", texture_.height},   {"dst_format", AV_PIX_FMT_RGBA},
        {"sws_flags", SWS_BILINEAR}, {"threads", ScaleThreads()},
    };
    bool set = true;
    for (const auto& [name, value] : options)
        set = set && av_opt_set_int(scaler_, name, value, 0) >= 0;
    if (!set || sws_init_context(scaler_, nullptr, nullptr) < 0) {
        // Back to null, so that the check above cannot take a half-made scaler for a usable one.
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        return false;
    }
    scaler_input_ = {frame_->width, frame_->height};
    scaler_format_ = format;
    return true;
}

bool VideoDecoder::ConvertPicture(RgbaPicture& picture) {
    // Checked again here because a decoded picture may differ from the size stated in the
    // container.
    if (frame_->width <= 0 || frame_->height <= 0 || frame_->width > limits_.max_width ||
        frame_->height > limits_.max_height) {
        return Fail("refused: a picture of " + std::to_string(frame_->width) + "x" +
                    std::to_string(frame_->height) + " pixels");
    }
    if (!MakeScaler())
        return Fail("cannot convert the video's pictures");
    picture.width = texture_.width;
    picture.height = texture_.height;
    // Four bytes a pixel and no padding: 1920 wide gives 7680 bytes a row, and 1080 rows take
    // 8,294,400 bytes.
    picture.stride = texture_.width * 4;
    picture.pixels.resize(static_cast<std::size_t>(picture.stride) *
                          static_cast<std::size_t>(picture.height));
    // The picture's own buffer, lent to the scaler for this call (freed by us, never by it).
    if (!converted_)
        converted_ = av_frame_alloc();
    if (!converted_)
        return Fail("cannot convert the video's pictures");
    converted_->width = picture.width;
    converted_->height = picture.height;
    converted_->format = AV_PIX_FMT_RGBA;
    // The wrapper's free callback does nothing, since the vector owns the memory.
    converted_->buf[0] = av_buffer_create(
        picture.pixels.data(), picture.pixels.size(), [](void*, std::uint8_t*) {}, nullptr, 0);
    converted_->data[0] = picture.pixels.data();
    converted_->linesize[0] = picture.stride;
    // Without buf[0] the scaler would allocate an output of its own and picture.pixels would stay
    // unwritten, so a failed wrapper counts as an error.
    const int scaled = converted_->buf[0] ? sws_scale_frame(scaler_, converted_, frame_) : -1;
    // Drops the borrowed pointers before any return, because the caller may move or resize the
    // vector afterwards.
    av_frame_unref(converted_);
    if (scaled < 0)
        return Fail("cannot convert the video's pictures");

    const std::int64_t timestamp = frame_->best_effort_timestamp;
    // A picture without a timestamp is placed one frame duration after the previous one.
    double seconds = timestamp == AV_NOPTS_VALUE ? last_picture_time_ + frame_duration_
                                                 : SecondsOf(timestamp, video_stream_);
    if (!start_known_) {
        start_seconds_ = seconds;
        start_known_ = true;
    }
    // Only a real timestamp is on the stream's clock; the estimate already counts from the first
    // picture. With a start of 1.40 s, a stamp of 1.44 s becomes 0.04 s.
    if (timestamp != AV_NOPTS_VALUE)
        seconds -= start_seconds_;
    // Pictures stamped before the stated start are shown at 0 instead of at a negative time.
    picture.time = std::max(seconds, 0.0);
    picture.duration = frame_duration_;
    last_picture_time_ = picture.time;
    ++pictures_decoded_;
    return true;
}

bool VideoDecoder::ConvertSound(SoundChunk& sound) {
    const int rate = frame_->sample_rate;
    const int in_channels = frame_->ch_layout.nb_channels;
    if (rate <= 0 || rate > kMaxSampleRate || in_channels <= 0)
        return true;  // nothing playable in this chunk; go on with the video
    // Mono stays mono; anything above two channels is mixed down to stereo.
    const int channels = std::min(in_channels, 2);
    // Made from the first playable chunk. The same rate goes in and out, so only the sample format
    // and channel layout are converted.
    if (!resampler_) {
        AVChannelLayout out_layout{};
        av_channel_layout_default(&out_layout, channels);
        const int result = swr_alloc_set_opts2(
            &resampler_, &out_layout, AV_SAMPLE_FMT_S16, rate, &frame_->ch_layout,
            static_cast<AVSampleFormat>(frame_->format), rate, 0, nullptr);
        if (result < 0 || swr_init(resampler_) < 0) {
            // Freeing also sets the pointer to null, so the next chunk tries again.
            swr_free(&resampler_);
            return true;
        }
    }
    // An upper bound per channel that includes samples the resampler still holds; the vector is
    // cut to the real count after the conversion.
    const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (capacity <= 0)
        return true;
    sound.samples.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels));
    auto* out = reinterpret_cast<std::uint8_t*>(sound.samples.data());
    // Interleaved output needs a single plane, hence one out pointer, while planar input has one
    // pointer per channel in extended_data.
    const int converted =
        swr_convert(resampler_, &out, capacity,
                    const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    // A negative result means the conversion failed and leaves the chunk empty.
    sound.samples.resize(static_cast<std::size_t>(std::max(converted, 0)) *
                         static_cast<std::size_t>(channels));
    sound.sample_rate = rate;
    sound.channels = channels;
    const std::int64_t timestamp = frame_->best_effort_timestamp;
    // The video's start is subtracted from sound too, which keeps both on one clock. Sound from
    // before the first picture gets a negative time, as nothing clamps it here.
    sound.time = timestamp == AV_NOPTS_VALUE ? last_picture_time_
                                             : SecondsOf(timestamp, audio_stream_) - start_seconds_;
    return true;
}

bool VideoDecoder::Rewind() {
    AVStream& stream = *format_->streams[video_stream_];
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    // A seek may have to read index data, so it gets the header's allowance, not a packet's.
    AllowReading(kMaxHeaderBytes);
    // BACKWARD picks a keyframe at or before the start, from which decoding can begin.
    const int result = av_seek_frame(format_, video_stream_, start, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        return Fail("cannot go back to the start", result);
    // A drained decoder accepts no packets until it is flushed; flushing also discards frames left
    // from the old position.
    avcodec_flush_buffers(video_context_);
    if (audio_context_)
        avcodec_flush_buffers(audio_context_);
    // With these still set, Next would report the end again without reading anything. The start
    // time is kept, so the new pass counts from the same zero.
    draining_ = video_done_ = audio_done_ = false;
    failed_packets_ = 0;
    return true;
}

}  // namespace platform

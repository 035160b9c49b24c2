#pragma once
// One video file decoded in order: opens the container from a VideoSource (FFmpeg's demuxer
// on our own byte reader; nothing else is opened on the file's say-so), decodes its video to
// RGBA pictures of the texture size and its sound to 16-bit interleaved samples, and can
// rewind to the start. Used by the player's decoding thread and by the benchmark.
//
// Refuses what a hostile file could use to make us allocate without bound: stated or decoded
// dimensions beyond the limits (probing included), more streams than the limit, a packet (or
// a header) that would take more bytes than the limit.
// Single-threaded (FFmpeg's own decoding and scaling threads aside); Error() says why a step
// failed, in FFmpeg's words where FFmpeg failed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/video_source.h"
#include "platform/video_player.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

namespace platform {

struct VideoLimits {
    int max_width = 4096;
    int max_height = 4096;
    std::int64_t max_pixels = 4096LL * 2304;
    int max_packet_bytes = 16 << 20;
    unsigned max_streams = 16;
    // The texture the pictures are scaled to fits in this box (turned for a portrait video),
    // keeping the video's aspect.
    TextureSize max_texture{1920, 1080};
    // Decoding threads at most (fewer on a machine with fewer cores); each holds pictures.
    int decode_threads = 8;
};

// RGBA pixels, top row first.
struct RgbaPicture {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    int stride = 0;         // bytes per row
    double time = 0.0;      // seconds from the first picture
    double duration = 0.0;  // seconds until the next picture is due
};

struct SoundChunk {
    double time = 0.0;  // seconds from the first picture
    int sample_rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

class VideoDecoder {
  public:
    enum class Step { Picture, Sound, End, Failed };

    VideoDecoder(std::unique_ptr<VideoSource> source, VideoLimits limits);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Reads the container's header, checks its streams and opens the decoders; false (and
    // Error()) when the file cannot be played.
    bool Open();
    TextureSize VideoSize() const { return video_size_; }
    TextureSize Texture() const { return texture_; }
    bool HasSound() const { return audio_context_ != nullptr; }
    // Pictures a second the file states; 0 when it states none.
    double DeclaredFps() const { return declared_fps_; }

    // Decodes on to the next picture (into `picture`, whose buffer is reused when it has the
    // texture's size) or the next chunk of sound, or reports the end or a failure.
    Step Next(RgbaPicture& picture, SoundChunk& sound);
    // Back to the first picture; false (and Error()) when the source cannot seek.
    bool Rewind();
    const std::string& Error() const { return error_; }

  private:
    bool Fail(const std::string& what, int ffmpeg_error);
    bool Fail(const std::string& why);
    bool OpenStreams();
    bool OpenDecoder(int stream, AVCodecContext*& context);
    bool ReadPacket();
    // The bytes the next demuxer step may read before it is refused.
    void AllowReading(std::int64_t bytes);
    bool MakeScaler();
    bool ConvertPicture(RgbaPicture& picture);
    bool ConvertSound(SoundChunk& sound);
    double SecondsOf(std::int64_t timestamp, int stream) const;
    static int ReadBytes(void* opaque, std::uint8_t* into, int size);
    static std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence);

    std::unique_ptr<VideoSource> source_;
    VideoLimits limits_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVCodecContext* video_context_ = nullptr;
    AVCodecContext* audio_context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    TextureSize scaler_input_{};  // the pictures the scaler was made for
    int scaler_format_ = -1;
    AVFrame* converted_ = nullptr;
    SwrContext* resampler_ = nullptr;
    int video_stream_ = -1;
    int audio_stream_ = -1;
    TextureSize video_size_{};
    TextureSize texture_{};
    double declared_fps_ = 0.0;
    double frame_duration_ = 1.0 / 25.0;
    double start_seconds_ = 0.0;  // presentation time of the first picture
    bool start_known_ = false;
    double last_picture_time_ = -1.0;
    bool draining_ = false;  // the demuxer is at its end; decoders give what they hold
    bool video_done_ = false;
    bool audio_done_ = false;
    int failed_packets_ = 0;  // in a row
    int last_decode_error_ = 0;
    long pictures_decoded_ = 0;
    std::int64_t read_limit_ = 0;
    std::int64_t read_budget_ = 0;
    std::string error_;
};

}  // namespace platform

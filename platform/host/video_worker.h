#pragma once
// The decoding thread of one loaded video: opens the URL, decodes ahead into a small ring of
// RGBA pictures (and a queue of sound), and waits while the ring is full. The main thread
// takes the pictures whose time has come, hands the used buffers back, and tells the thread
// to loop, to rewind or to end. Destroying the worker cancels any blocked read, joins the
// thread and frees its buffers, decoder and connections.
//
// Picture times run on across loops (a picture of the second pass is due one video length
// after the same picture of the first), so the main thread keeps one clock for a looping video.
//
// Main-thread methods only, apart from what the thread does inside; every method is short
// and never waits, except WaitFor*.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/video_decoder.h"
#include "platform/host/video_source.h"

namespace platform {

struct VideoWorkerOptions {
    VideoSourceOptions source;
    VideoLimits limits;
    int ring_pictures = 3;   // decoded ahead of the one shown
    int sound_chunks = 256;  // queued sound beyond this drops its oldest chunk
};

enum class VideoPhase { Loading, Ready, Failed };

// A decoded picture and which pass of a looping video it belongs to.
struct QueuedPicture {
    RgbaPicture picture;
    int pass = 0;
};

class VideoWorker {
  public:
    VideoWorker(std::string url, VideoWorkerOptions options, bool loop);
    ~VideoWorker();
    VideoWorker(const VideoWorker&) = delete;
    VideoWorker& operator=(const VideoWorker&) = delete;

    VideoPhase Phase() const;
    // Why the video cannot be played (Failed), in FFmpeg's or the web transport's words.
    std::string Error() const;
    TextureSize VideoSize() const;

    // The newest queued picture due at `position` (seconds on the pictures' clock); older due
    // ones go back to the ring at once.
    std::optional<QueuedPicture> TakeDue(double position);
    // Gives a picture's buffer back to the ring.
    void GiveBack(QueuedPicture picture);
    // Sound whose time has come at `position`, oldest first.
    std::vector<SoundChunk> TakeSoundDue(double position);
    // True once the video (not looping) has no picture left: `end_time` is when the last one
    // stops being shown.
    bool Finished(double& end_time) const;

    void SetLoop(bool loop);
    // Drops what is queued and decodes again from the first picture (times from 0).
    void Rewind();

    // Waits (real time, at most `seconds`) until the video is ready or failed.
    void WaitForLoad(double seconds) const;
    // Waits (real time, at most `seconds`) until the picture due at `position` is known: a
    // queued picture lies beyond it, the ring is full, the video has finished or failed.
    void WaitForPictureAt(double position, double seconds) const;

  private:
    void Run();
    bool Decode(VideoDecoder& decoder);
    bool WaitForFreeBuffer(std::unique_lock<std::mutex>& lock, std::uint64_t generation);
    void PushSound(SoundChunk sound, std::uint64_t generation);
    bool PictureKnownAt(double position) const;  // lock held
    void FailWith(std::string error);

    const std::string url_;
    const VideoWorkerOptions options_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::atomic<bool> cancelled_{false};
    bool loop_;
    std::uint64_t generation_ = 0;  // raised by each Rewind
    VideoPhase phase_ = VideoPhase::Loading;
    std::string error_;
    TextureSize video_size_{};
    std::deque<QueuedPicture> queued_;
    std::vector<RgbaPicture> free_;
    std::deque<SoundChunk> sound_;
    bool finished_ = false;
    double end_time_ = 0.0;

    std::thread thread_;
};

}  // namespace platform

#pragma once
// The real video texture player: FFmpeg decoding (video_decoder.h) on a thread of its own
// (video_worker.h), over our verified HTTPS or from a file. The main thread, in Pump, raises
// the events and picks the picture due on the runtime's clock:
//
//   - Ready: the streams are open and the first picture is decoded;
//   - FirstFrame: in a later pump, once playing, the first picture is the current frame;
//   - Ended: the last picture has had its time (not looping: playing stops); a looping video
//     raises it each time it starts over.
// One event at most per pump, as the simulated player does. Playback time runs only while
// playing after the first frame: Pause keeps the picture, Play goes on from it; Stop goes back
// to the start; Play after the end starts over. Unload ends the thread and frees its buffers
// and connections. A video that cannot be played raises nothing and writes one error line
// "Video cannot be played: <url>: <reason>".
//
// Sound: handed to the audio service a tenth of a second ahead of its picture; held by Pause
// and let go by Play, dropped by Stop, Unload, a new Load and muting. After a drop, the first
// sound handed on is cut or padded so that it starts level with the picture shown.
//
// Pacing: RealTime (desktop) shows what is decoded when its time comes; WaitForDecoder (runs
// on the virtual clock) makes Pump wait, in real time, for a pending load to end and for the
// picture due now, so a run shows the same pictures and events every time.
//
// Main thread only (the worker is internal). Texture() is the video's size once ready.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/services.h"
#include "platform/audio.h"
#include "platform/host/video_worker.h"
#include "platform/video_player.h"

namespace platform {

enum class VideoPacing { RealTime, WaitForDecoder };

struct HostVideoOptions {
    VideoWorkerOptions worker;
    VideoPacing pacing = VideoPacing::RealTime;
    // How long a paced pump waits for the decoder before it goes on without it.
    double paced_wait_seconds = 60.0;
};

class HostVideoPlayer final : public VideoPlayer, public engine::Pumpable {
  public:
    // `clock`: the runtime's clock in seconds. `audio`: where the sound goes (may be null).
    HostVideoPlayer(std::function<double()> clock, Audio* audio, HostVideoOptions options = {});
    ~HostVideoPlayer() override;
    HostVideoPlayer(const HostVideoPlayer&) = delete;
    HostVideoPlayer& operator=(const HostVideoPlayer&) = delete;

    void Load(std::string_view url) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Unload() override;
    bool IsPlaying() const override { return playing_; }
    void SetLoop(LoopMode mode) override;
    LoopMode Loop() const override { return loop_; }
    void SetRenderTarget(std::string_view object_name) override;
    TextureSize Texture() const override { return texture_; }
    std::string Url() const override { return url_; }
    void ResizeTexture() override {}  // the texture always has the video's size
    VideoFrame CurrentFrame() const override;
    void SetSound(VideoSound sound) override;
    void Pump() override;

    const std::string& RenderTarget() const { return render_target_; }
    // A decoding thread is running (a video is loaded).
    bool HasWorker() const { return worker_ != nullptr; }
    // Blocks (real time, at most `seconds`) until a pending load is ready or has failed.
    void WaitForLoad(double seconds) const;
    // Seconds played of the loaded video (across loops).
    double Position() const { return position_; }

  private:
    void EndPlayback();
    void PumpLoading();
    void PumpPlaying(double elapsed);
    void ShowPicture(QueuedPicture picture);
    void HandOnSound();
    bool LevelWithPicture(SoundChunk& chunk);
    void SilenceSound();
    void ReportFailure(const std::string& reason);

    std::function<double()> clock_;
    Audio* audio_;
    HostVideoOptions options_;
    std::unique_ptr<VideoWorker> worker_;
    std::string url_;
    std::string render_target_;
    LoopMode loop_ = LoopMode::Once;
    VideoSound sound_ = VideoSound::On;
    TextureSize texture_{};
    bool playing_ = false;
    bool ready_raised_ = false;
    bool first_frame_shown_ = false;
    bool reached_end_ = false;  // not looping: the last picture has had its time
    bool failed_ = false;       // reported; nothing more happens until the next load
    bool sound_level_ = false;  // the sound handed on runs on from the picture, with no gap
    long pumps_ = 0;
    long ready_pump_ = 0;
    double last_pump_at_ = 0.0;
    double position_ = 0.0;
    std::optional<QueuedPicture> shown_;
    std::uint64_t serial_ = 0;
};

}  // namespace platform

#pragma once
// The simulated video texture player. Every call is recorded ("Load <url>", "Play", "Pause",
// ...), and a per-URL script says what each video does on the virtual clock:
//
//   video.Script("https://c/Video/a.mp4", {.ready_after = 0.8, .ends_after = 12.0});
//   video.Script("https://c/Video/broken.mp4", platform::VideoScript::NeverLoads());
//
// Without a script a video is ready 0.5 s after its load, shows its first frame in the next
// frame once it plays, and never ends. Events are raised from Pump (once per frame, before
// the components run). Playback time only runs while playing after the first frame; at its
// end a looping video starts over (and still raises the end event), another one stops.
// Tests may also raise the events by hand (RaiseReady, ...).
//
// From the first frame on, CurrentFrame() is a test pattern (eight colour bars, 64x36), with a
// new serial for each loaded video; before it, and after Unload, there is no frame.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/video_player.h"

namespace platform {

struct VideoScript {
    // Seconds from the load to the ready event; none: the video never loads.
    std::optional<double> ready_after = 0.5;
    // Seconds of playback until the end event; none: the video never ends.
    std::optional<double> ends_after{};

    static VideoScript NeverLoads() { return VideoScript{.ready_after = std::nullopt}; }
};

class SimVideoPlayer final : public VideoPlayer, public engine::Pumpable {
  public:
    // `clock` gives the runtime's virtual time; without one, time stands at 0.
    explicit SimVideoPlayer(std::function<double()> clock = nullptr) : clock_(std::move(clock)) {}

    // What the video at `url` does from its next load on.
    void Script(std::string url, VideoScript script) { scripts_[std::move(url)] = script; }
    // The script for URLs without their own.
    void SetDefaultScript(VideoScript script) { default_script_ = script; }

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
    void ResizeTexture() override { calls_.emplace_back("ResizeTexture"); }
    VideoFrame CurrentFrame() const override;
    void SetSound(VideoSound sound) override;
    std::string Url() const override { return url_; }
    void Pump() override;

    void RaiseReady() { ready_.Raise(); }
    void RaiseFirstFrame() { first_frame_.Raise(); }
    void RaiseEnded() { ended_.Raise(); }
    void SetTextureSize(TextureSize size) { texture_ = size; }

    const std::vector<std::string>& Calls() const { return calls_; }
    // Drops the calls recorded so far (a long run's observer keeps what it needs itself).
    void ForgetCalls() { calls_.clear(); }
    // How many times a call was made ("Play", "Load https://...").
    int CallCount(std::string_view call) const;
    const std::string& LoadedUrl() const { return url_; }
    const std::string& RenderTarget() const { return render_target_; }
    // Seconds played of the loaded video.
    double Position() const { return position_; }

  private:
    const VideoScript& ScriptFor(const std::string& url) const;
    double Now() const { return clock_ ? clock_() : 0.0; }
    void ResetProgress();

    std::function<double()> clock_;
    std::vector<std::uint8_t> pattern_;  // made at the first frame
    std::uint64_t frame_serial_ = 0;
    std::map<std::string, VideoScript, std::less<>> scripts_;
    VideoScript default_script_{};
    std::vector<std::string> calls_;
    std::string url_{};
    std::string render_target_{};
    LoopMode loop_ = LoopMode::Once;
    TextureSize texture_{1920, 1080};
    bool playing_ = false;
    double loaded_at_ = 0.0;
    double last_pump_at_ = 0.0;
    long pumps_ = 0;
    long ready_pump_ = 0;
    bool ready_raised_ = false;
    bool first_frame_raised_ = false;
    double position_ = 0.0;
};

}  // namespace platform

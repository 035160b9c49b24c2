#pragma once
// The simulated video texture player, a first cut for the video engineer to complete: records
// every call ("Load <url>", "Play", "Pause", ...) and lets the test or scenario raise ready,
// first frame and end.

#include <string>
#include <vector>

#include "platform/video_player.h"

namespace platform {

class SimVideoPlayer final : public VideoPlayer {
  public:
    void Load(std::string_view url) override {
        calls_.push_back("Load " + std::string(url));
        url_ = std::string(url);
    }
    void Play() override { Record("Play", true); }
    void Pause() override { Record("Pause", false); }
    void Stop() override { Record("Stop", false); }
    void Unload() override {
        Record("Unload", false);
        url_.clear();
    }
    bool IsPlaying() const override { return playing_; }
    void SetLoop(LoopMode mode) override {
        loop_ = mode;
        calls_.push_back(mode == LoopMode::Loop ? "SetLoop Loop" : "SetLoop Once");
    }
    LoopMode Loop() const override { return loop_; }
    void SetRenderTarget(std::string_view object_name) override {
        calls_.push_back("SetRenderTarget " + std::string(object_name));
    }
    TextureSize Texture() const override { return texture_; }
    void ResizeTexture() override { calls_.emplace_back("ResizeTexture"); }

    void RaiseReady() { ready_.Raise(); }
    void RaiseFirstFrame() { first_frame_.Raise(); }
    void RaiseEnded() { ended_.Raise(); }
    void SetTextureSize(TextureSize size) { texture_ = size; }
    const std::vector<std::string>& Calls() const { return calls_; }
    const std::string& LoadedUrl() const { return url_; }

  private:
    void Record(const char* call, bool playing) {
        calls_.emplace_back(call);
        playing_ = playing;
    }

    std::vector<std::string> calls_;
    std::string url_{};
    LoopMode loop_ = LoopMode::Once;
    TextureSize texture_{1920, 1080};
    bool playing_ = false;
};

}  // namespace platform

#pragma once
// The video texture player in a browser: each Load makes an HTMLVideoElement of its own (the
// browser fetches and decodes, with its own codecs and buffering); each Pump, while playing,
// the element's newest picture is drawn once into a canvas and its RGBA pixels copied into a
// buffer in wasm memory, which the renderer uploads into the render target's texture. Its
// events, as the desktop player raises them, one at most per pump:
//
//   - Ready: the element has its first picture (Texture() is then the video's size);
//   - FirstFrame: in a later pump, once playing, the first picture is the current frame;
//   - Ended: a video played once has come to its end (playing stops); a looping video raises
//     it each time it starts over.
// Pause keeps the picture and holds the sound; Play goes on from it; Stop goes back to the
// start; Play after the end starts over. A video that cannot be played raises nothing and
// writes one error line "Video cannot be played: <url>: <reason>". The sound is the element's:
// it follows pause and play, and SetSound(Muted) silences it.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/services.h"
#include "platform/video_player.h"

namespace platform {

class WebVideoPlayer final : public VideoPlayer, public engine::Pumpable {
  public:
    WebVideoPlayer();
    ~WebVideoPlayer() override;
    WebVideoPlayer(const WebVideoPlayer&) = delete;
    WebVideoPlayer& operator=(const WebVideoPlayer&) = delete;

    void Load(std::string_view url) override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Unload() override;
    bool IsPlaying() const override { return playing_; }
    void SetLoop(LoopMode mode) override;
    LoopMode Loop() const override { return loop_; }
    void SetRenderTarget(std::string_view object_name) override {
        render_target_ = std::string(object_name);
    }
    const std::string& RenderTarget() const { return render_target_; }
    TextureSize Texture() const override { return texture_; }
    std::string Url() const override { return url_; }
    void ResizeTexture() override;
    VideoFrame CurrentFrame() const override;
    void SetSound(VideoSound sound) override;

    void Pump() override;

  private:
    std::string url_;
    std::string render_target_;
    LoopMode loop_ = LoopMode::Once;
    VideoSound sound_ = VideoSound::On;
    bool playing_ = false;
    bool loaded_ = false;       // an element is made for url_
    bool is_ready_ = false;     // Ready raised
    bool shown_first_ = false;  // FirstFrame raised
    bool failed_ = false;
    int video_width_ = 0;
    int video_height_ = 0;
    TextureSize texture_{};
    std::vector<std::uint8_t> rgba_;
    int frame_width_ = 0;
    int frame_height_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace platform

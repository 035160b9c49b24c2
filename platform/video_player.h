#pragma once
// The video texture player: plays one video at a time into the texture of its render target
// (a scene object, named), and tells when the video is ready, when its first frame is there
// and when it ends. Events are raised on the main thread from the implementation's Pump().
//
// A video that cannot be loaded raises neither ready nor first frame.
//
// The picture being shown is CurrentFrame(): RGBA pixels the renderer uploads into the render
// target's texture, with a serial that changes whenever the pixels do (upload only then).
// Not for: drawing (render/ does that).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/signal.h"

namespace platform {

enum class LoopMode { Once, Loop };

enum class VideoSound { On, Muted };

struct TextureSize {
    int width = 0;
    int height = 0;
};

// The picture shown now: `height` rows of `width` RGBA pixels, top row first, `stride` bytes
// apart. Valid until the player's next Pump, Load or Unload. No picture: rgba null, serial 0.
struct VideoFrame {
    const std::uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint64_t serial = 0;
};

class VideoPlayer {
  public:
    virtual ~VideoPlayer() = default;

    virtual void Load(std::string_view url) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Unload() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void SetLoop(LoopMode mode) = 0;
    virtual LoopMode Loop() const = 0;
    // The scene object whose material shows the video.
    virtual void SetRenderTarget(std::string_view object_name) = 0;
    virtual TextureSize Texture() const = 0;
    // The URL loaded last, "" when nothing is loaded (after Unload).
    virtual std::string Url() const = 0;
    // Asks the player to size its texture to the loaded video.
    virtual void ResizeTexture() = 0;
    // The picture due now; see VideoFrame.
    virtual VideoFrame CurrentFrame() const = 0;
    // The video's sound follows the video (paused with it); muted, none is handed on.
    virtual void SetSound(VideoSound sound) = 0;

    Signal<>& Ready() { return ready_; }
    Signal<>& FirstFrame() { return first_frame_; }
    Signal<>& Ended() { return ended_; }

  protected:
    Signal<> ready_;
    Signal<> first_frame_;
    Signal<> ended_;
};

}  // namespace platform

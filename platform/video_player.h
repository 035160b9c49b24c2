#pragma once
// The video texture player: plays one video at a time into the texture of its render target
// (a scene object, named), and tells when the video is ready, when its first frame is there
// and when it ends. Events are raised on the main thread from the implementation's Pump().
//
// A video that cannot be loaded raises neither ready nor first frame.
// Not for: the intro's full-screen movie (Audio/Device), drawing.

#include <string>
#include <string_view>

#include "platform/signal.h"

namespace platform {

enum class LoopMode { Once, Loop };

struct TextureSize {
    int width = 0;
    int height = 0;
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

    Signal<>& Ready() { return ready_; }
    Signal<>& FirstFrame() { return first_frame_; }
    Signal<>& Ended() { return ended_; }

  protected:
    Signal<> ready_{"VideoPlayer.Ready"};
    Signal<> first_frame_{"VideoPlayer.FirstFrame"};
    Signal<> ended_{"VideoPlayer.Ended"};
};

}  // namespace platform

#pragma once
// PlayerFrames: the video player's current picture as the drawing's video input. Copies the
// player's frame (its rows `stride` bytes apart) into a picture of its own only when the
// player's serial changes, so the texture is uploaded once per decoded frame. The window and
// the runner's pictures both draw a real player's frames through it.

#include <cstdint>

#include "platform/video_player.h"
#include "render/rgba_image.h"
#include "render/scene_inputs.h"

namespace render {

class PlayerFrames {
  public:
    // The frame to draw on `target_object`; no picture (a dark surface) before the first frame.
    VideoFrame Current(const platform::VideoPlayer& player, const std::string& target_object);

  private:
    RgbaImage picture_;
    std::uint64_t serial_ = 0;
};

}  // namespace render

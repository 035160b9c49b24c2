#pragma once
// Generated pictures for runs without a real camera or video: the same on every machine.
// - DeskPicture: a neutral wooden desk seen from above with a printed page lying on it, the
//   background of scripted runs.
// - VideoTestPattern: the scripted player's frame: a field of kVideoTestColour with a light
//   grid and a frame counter bar, so a test can tell the video from anything else on screen.

#include <cstdint>

#include <glm/glm.hpp>

#include "render/rgba_image.h"

namespace render {

inline constexpr glm::u8vec4 kVideoTestColour{230, 60, 170, 255};

RgbaImage DeskPicture(int width, int height);
// `frame` moves the counter bar, so a recording shows playback.
RgbaImage VideoTestPattern(int width, int height, std::uint64_t frame = 0);

}  // namespace render

#pragma once
// Generated pictures for runs without a real camera or video: the same on every machine.
// - DeskPicture: a neutral wooden desk with a printed page lying on it, the background of
//   scripted runs: the page fills the quad it is given (its corners on the picture, top-left,
//   top-right, bottom-right, bottom-left; where the scripted tracker sees the page, so that
//   content on the page sits on it), or an upright rectangle in the middle.
// - VideoTestPattern: the scripted player's frame: a field of kVideoTestColour with a light
//   grid and a frame counter bar, so a test can tell the video from anything else on screen.

#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "render/rgba_image.h"

namespace render {

inline constexpr glm::u8vec4 kVideoTestColour{230, 60, 170, 255};

using PageCorners = std::array<glm::vec2, 4>;
RgbaImage DeskPicture(int width, int height);
RgbaImage DeskPicture(int width, int height, const PageCorners& page);
// `frame` moves the counter bar, so a recording shows playback.
RgbaImage VideoTestPattern(int width, int height, std::uint64_t frame = 0);

}  // namespace render

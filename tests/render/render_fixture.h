#pragma once
// The drawing's test fixture: the app's world on the simulated phone with its scripted screen
// inputs, drawn offscreen at a small size, and helpers to read pixels back with tolerances.

#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "app/scenario/scripted_screen.h"
#include "render/offscreen_renderer.h"
#include "render/rgba_image.h"
#include "tests/support/scanner_world.h"

namespace render_test {

// Whether two colours are within `tolerance` on every channel (alpha ignored).
bool Near(glm::u8vec4 a, glm::u8vec4 b, int tolerance = 24);
// Share of the pixels of the picture's region (x0, y0)-(x1, y1) (from the top-left, end
// exclusive) that are near `colour`.
double ShareNear(const render::RgbaImage& picture, glm::ivec2 from, glm::ivec2 to,
                 glm::u8vec4 colour, int tolerance = 24);

}  // namespace render_test

/*
 * Judges drawn pixels by a colour test with a tolerance per channel, so small rounding differences
 * do not fail a check.
 */
#include "tests/render/render_fixture.h"

#include <cstdlib>

namespace render_test {

bool Near(glm::u8vec4 a, glm::u8vec4 b, int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
            return false;
    }
    return true;
}

double ShareNear(const render::RgbaImage& picture, glm::ivec2 from, glm::ivec2 to,
                 glm::u8vec4 colour, int tolerance) {
    int near = 0;
    int all = 0;
    // The region is clipped to the picture, so bounds outside it never read a pixel.
    for (int y = std::max(from.y, 0); y < std::min(to.y, picture.height); ++y) {
        for (int x = std::max(from.x, 0); x < std::min(to.x, picture.width); ++x) {
            ++all;
            near += Near(picture.At(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    // An empty region gives 0, not a division by zero.
    return all == 0 ? 0.0 : double(near) / double(all);
}

}  // namespace render_test

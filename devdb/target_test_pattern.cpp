/*
 * Draws a square greyscale picture from a seed: first a linear gradient, then filled boxes and
 * rings painted over it in turn. One PatternRandom supplies every choice, and each draw advances
 * its state. The number and order of draws therefore shape the result, and adding, removing or
 * moving one changes the pictures of existing seeds.
 */
#include "devdb/target_test_pattern.h"

#include <algorithm>

namespace devdb {
namespace {

// FNV-1a of the seed, then xorshift64: small, portable and stable across compilers.
class PatternRandom {
  public:
    explicit PatternRandom(std::string_view seed) {
        for (char c : seed) {
            // The cast gives the same hash whether char is signed or not.
            state_ = (state_ ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
        }
        // Xorshift turns zero into zero forever, so a zero hash is replaced.
        state_ = state_ == 0 ? 1 : state_;
    }
    // Returns 0 to bound - 1. The bound must not be zero, as it is the divisor.
    std::uint32_t Below(std::uint32_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % bound);
    }

  private:
    std::uint64_t state_ = 0xCBF29CE484222325ull;
};

}  // namespace

GreyscalePicture MakeTargetTestPattern(std::string_view seed, std::uint32_t side) {
    // Also raises 0 to 1, which keeps the division by side and Below(side) valid.
    side = std::clamp<std::uint32_t>(side, 1, DeviceDatabaseLimits::kMaxPictureSide);
    GreyscalePicture picture{side, side, std::vector<std::uint8_t>(std::size_t{side} * side)};
    PatternRandom random(seed);
    const std::uint32_t direction = random.Below(4);
    auto at = [&](std::uint32_t x, std::uint32_t y) -> std::uint8_t& {
        return picture.pixels[std::size_t{y} * side + x];
    };
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Bit 0 of direction picks the axis and bit 1 reverses the ramp. Shades stay within 48
            // to 208: with side 320, position 80 gives a ramp of 40, so 88 or, reversed, 168.
            const std::uint32_t along = (direction & 1u) != 0 ? x : y;
            const std::uint32_t ramp = along * 160u / side;
            at(x, y) =
                static_cast<std::uint8_t>(48u + ((direction & 2u) != 0 ? 160u - ramp : ramp));
        }
    }
    const std::uint32_t shapes = 14 + random.Below(8);
    for (std::uint32_t s = 0; s < shapes; ++s) {
        const std::uint32_t cx = random.Below(side);
        const std::uint32_t cy = random.Below(side);
        // The radius runs from 1 to side / 5; the max keeps the bound above zero for sides under
        // 5.
        const std::uint32_t r = 1 + random.Below(std::max<std::uint32_t>(side / 5, 1));
        const auto shade = static_cast<std::uint8_t>(random.Below(256));
        const bool ring = random.Below(2) == 1;
        // Clips to the picture. The comparison comes first because unsigned 3 - 5 would wrap to a
        // huge value.
        const std::uint32_t x0 = cx > r ? cx - r : 0;
        const std::uint32_t y0 = cy > r ? cy - r : 0;
        const std::uint32_t x1 = std::min(side - 1, cx + r);
        const std::uint32_t y1 = std::min(side - 1, cy + r);
        for (std::uint32_t y = y0; y <= y1; ++y) {
            for (std::uint32_t x = x0; x <= x1; ++x) {
                // Signed, since x may lie left of the centre.
                const std::int64_t dx = std::int64_t{x} - cx;
                const std::int64_t dy = std::int64_t{y} - cy;
                const std::int64_t d2 = dx * dx + dy * dy;
                const std::int64_t r2 = std::int64_t{r} * r;
                // Without ring the whole box is filled. A ring keeps distances from r / 2 to r,
                // compared as squares: for r = 10, d2 from 25 to 100.
                if (!ring || (d2 <= r2 && d2 * 4 >= r2)) {
                    at(x, y) = shade;
                }
            }
        }
    }
    return picture;
}

}  // namespace devdb

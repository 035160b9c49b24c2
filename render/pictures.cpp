#include "render/pictures.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

std::uint8_t Channel(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Wood grain: warm brown bands along x that wobble slowly along y.
glm::u8vec4 Wood(int x, int y, int width) {
    const float fx = static_cast<float>(x) / static_cast<float>(std::max(width, 1));
    const float fy = static_cast<float>(y);
    const float grain = std::sin(fx * 90.0f + std::sin(fy * 0.013f) * 2.5f) * 0.5f + 0.5f;
    const float fine = std::sin(fx * 610.0f + fy * 0.004f) * 0.5f + 0.5f;
    const float shade = 0.82f + 0.12f * grain + 0.06f * fine;
    return {Channel(168.0f * shade), Channel(124.0f * shade), Channel(84.0f * shade), 255};
}

}  // namespace

RgbaImage DeskPicture(int width, int height) {
    RgbaImage picture(width, height);
    // The page: a light sheet covering the middle, with grey text lines and a picture box.
    const int page_left = width / 8;
    const int page_right = width - width / 8;
    const int page_top = height / 6;
    const int page_bottom = height - height / 6;
    const int margin = std::max(2, width / 20);
    const int line = std::max(2, height / 60);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            glm::u8vec4 colour = Wood(x, y, width);
            const bool on_page =
                x >= page_left && x < page_right && y >= page_top && y < page_bottom;
            if (on_page) {
                colour = {238, 234, 224, 255};
                const int px = x - page_left - margin;
                const int py = y - page_top - margin;
                const int inner_w = page_right - page_left - 2 * margin;
                const int inner_h = page_bottom - page_top - 2 * margin;
                const bool inside = px >= 0 && py >= 0 && px < inner_w && py < inner_h;
                if (inside && py < inner_h * 2 / 5) {
                    colour = {120, 150, 170, 255};  // the page's picture
                } else if (inside && (py / line) % 2 == 0 && py > inner_h / 2 &&
                           px < inner_w - ((py / line) % 5) * margin) {
                    colour = {150, 148, 142, 255};  // a printed line
                }
            } else if (x >= page_left + 6 && x < page_right + 6 && y >= page_top + 6 &&
                       y < page_bottom + 6) {
                colour = {Channel(colour.r * 0.7f), Channel(colour.g * 0.7f),
                          Channel(colour.b * 0.7f), 255};  // the page's shadow
            }
            picture.Set(x, y, colour);
        }
    }
    return picture;
}

RgbaImage VideoTestPattern(int width, int height, std::uint64_t frame) {
    RgbaImage picture(width, height, kVideoTestColour);
    const int cell = std::max(4, width / 8);
    const int bar_top = height - std::max(2, height / 12);
    const int marker = static_cast<int>(frame % 30u) * width / 30;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (y >= bar_top) {
                const bool lit = x >= marker && x < marker + std::max(2, width / 30);
                picture.Set(x, y,
                            lit ? glm::u8vec4{255, 255, 255, 255} : glm::u8vec4{40, 20, 40, 255});
            } else if (x % cell == 0 || y % cell == 0) {
                picture.Set(x, y, {245, 160, 215, 255});
            }
        }
    }
    return picture;
}

}  // namespace render

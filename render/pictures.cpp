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

// The projective map from the unit square (s right, t down the page) onto the quad `q` (Heckbert's
// square-to-quad), and back.
glm::mat3 SquareToQuad(const PageCorners& q) {
    const glm::vec2 d1 = q[1] - q[2];
    const glm::vec2 d2 = q[3] - q[2];
    const glm::vec2 sum = q[0] - q[1] + q[2] - q[3];
    const float den = d1.x * d2.y - d2.x * d1.y;
    const float g = den != 0.0f ? (sum.x * d2.y - d2.x * sum.y) / den : 0.0f;
    const float h = den != 0.0f ? (d1.x * sum.y - sum.x * d1.y) / den : 0.0f;
    // Columns: the s, t and constant terms of (x w, y w, w).
    return glm::mat3(glm::vec3(q[1].x - q[0].x + g * q[1].x, q[1].y - q[0].y + g * q[1].y, g),
                     glm::vec3(q[3].x - q[0].x + h * q[3].x, q[3].y - q[0].y + h * q[3].y, h),
                     glm::vec3(q[0].x, q[0].y, 1.0f));
}

// What the printed page shows at (s, t) of its own square: light paper, a picture box in the top
// part and grey lines of text below it.
glm::u8vec4 PagePaint(float s, float t) {
    constexpr float kMargin = 0.07f;
    const float u = (s - kMargin) / (1.0f - 2.0f * kMargin);
    const float v = (t - kMargin * 0.7f) / (1.0f - 1.4f * kMargin);
    if (u < 0.0f || u >= 1.0f || v < 0.0f || v >= 1.0f)
        return {238, 234, 224, 255};
    if (v < 0.4f)
        return {120, 150, 170, 255};  // the page's picture
    const int line = static_cast<int>(v * 40.0f);
    if (v > 0.5f && line % 2 == 0 && u < 1.0f - static_cast<float>(line % 5) * 0.07f)
        return {150, 148, 142, 255};  // a printed line
    return {238, 234, 224, 255};
}

}  // namespace

RgbaImage DeskPicture(int width, int height) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    return DeskPicture(width, height,
                       {glm::vec2(w / 8, h / 6), glm::vec2(w - w / 8, h / 6),
                        glm::vec2(w - w / 8, h - h / 6), glm::vec2(w / 8, h - h / 6)});
}

RgbaImage DeskPicture(int width, int height, const PageCorners& page) {
    RgbaImage picture(width, height);
    const glm::mat3 to_page = glm::inverse(SquareToQuad(page));
    const auto page_point = [&](float x, float y) {
        const glm::vec3 p = to_page * glm::vec3(x, y, 1.0f);
        return p.z != 0.0f ? glm::vec2(p) / p.z : glm::vec2(-1.0f);
    };
    const auto on_page = [](glm::vec2 st) {
        return st.x >= 0.0f && st.x < 1.0f && st.y >= 0.0f && st.y < 1.0f;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f;
            const float fy = static_cast<float>(y) + 0.5f;
            glm::u8vec4 colour = Wood(x, y, width);
            if (const glm::vec2 st = page_point(fx, fy); on_page(st)) {
                colour = PagePaint(st.x, st.y);
            } else if (on_page(page_point(fx - 6.0f, fy - 6.0f))) {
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

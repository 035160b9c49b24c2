#pragma once
// TextRasterizer: lays a label out in a box of pixels and draws its coverage with FreeType
// (DejaVu Sans, regular and bold). Lines break at "\n" and, when wrapping, at the last space
// that keeps the line inside the box (a single word wider than the box is cut at the box).
// Alignment places the block of lines in the box (upper/middle/lower, left/centre/right).
// Text is UTF-8; an invalid byte shows as a replacement mark.
// Throws std::runtime_error when the font cannot be loaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text.h"

namespace render {

struct TextBox {
    std::string text;
    int width = 0;        // pixels
    int height = 0;       // pixels
    int pixel_size = 16;  // font size in pixels
    engine::ui::FontStyle style = engine::ui::FontStyle::Normal;
    engine::ui::TextAnchor alignment = engine::ui::TextAnchor::MiddleCenter;
    engine::ui::HorizontalWrap wrap = engine::ui::HorizontalWrap::Wrap;
    bool operator==(const TextBox&) const = default;
};

struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;  // rows from the top
    int inked = 0;                    // pixels with any coverage
};

class TextRasterizer {
  public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    Coverage Draw(const TextBox& box);

  private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

// The font files the drawing uses (fonts-dejavu-core), "" when not found.
std::string FontFile(engine::ui::FontStyle style);

}  // namespace render

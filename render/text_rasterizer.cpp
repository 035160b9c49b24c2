/*
 * Turns UTF-8 text into an 8-bit coverage mask with FreeType. The text is decoded to code points,
 * broken into lines by measured glyph advances, and rendered glyph by glyph into the box, clipped
 * at its edges. Both font faces are opened once at construction, where a failure throws; a glyph
 * that fails to load later is skipped. The faces hold state that measuring and drawing share: the
 * pixel size must be set before lines are measured, and each glyph load overwrites the one before.
 */
#include "render/text_rasterizer.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace render {
namespace {

// A bad sequence yields one U+FFFD and moves on by a single byte, so decoding picks up again at
// the next valid lead byte. Bytes left over from a broken sequence each give a mark of their own.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        // Catches stray continuation bytes and a sequence cut off by the end of the text, so the
        // loop below cannot read past the end.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. For C3
        // A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        char32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        out.push_back(valid ? code : char32_t{0xFFFD});
        i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return out;
}

}  // namespace

std::string FontFile(engine::ui::FontStyle style) {
    const char* name =
        style == engine::ui::FontStyle::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    // The first folder that has the file wins.
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/"}) {
        const std::filesystem::path file = std::filesystem::path(folder) / name;
        if (std::filesystem::exists(file))
            return file.string();
    }
    return "";
}

// Owns the FreeType handles. They start null so that the destructor can release a half-built set,
// as when the bold face fails after the regular one loaded.
struct TextRasterizer::Fonts {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;

    FT_Face Load(engine::ui::FontStyle style) {
        const std::string file = FontFile(style);
        FT_Face face = nullptr;
        if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0)
            throw std::runtime_error("cannot load the DejaVu Sans font (fonts-dejavu-core)");
        return face;
    }
    // Faces go before the library, because FT_Done_FreeType also destroys the faces opened from
    // it.
    ~Fonts() {
        if (regular)
            FT_Done_Face(regular);
        if (bold)
            FT_Done_Face(bold);
        if (library)
            FT_Done_FreeType(library);
    }
};

TextRasterizer::TextRasterizer() : fonts_(std::make_unique<Fonts>()) {
    if (FT_Init_FreeType(&fonts_->library) != 0)
        throw std::runtime_error("cannot start FreeType");
    fonts_->regular = fonts_->Load(engine::ui::FontStyle::Normal);
    fonts_->bold = fonts_->Load(engine::ui::FontStyle::Bold);
}

// Defined here because unique_ptr needs the complete Fonts type to delete it.
TextRasterizer::~TextRasterizer() = default;

namespace {

// One laid-out line; width is the sum of its glyphs' advances in pixels, spaces included.
struct Line {
    std::vector<char32_t> glyphs;
    int width = 0;
};

// Measures at the face's current pixel size. Advances are in 1/64 pixel, hence the shift. A glyph
// that fails to load counts as 0, which matches Draw, where it does not move the pen.
int Advance(FT_Face face, char32_t code) {
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0)
        return 0;
    return static_cast<int>(face->glyph->advance.x >> 6);
}

// Always returns at least one line, so empty text still takes up one line's height. With 10-pixel
// glyphs and a width of 45, "ab cd" overflows at "d" (40 + 10): "c" moves to a new line, the space
// is dropped, and the result is "ab" and "cd".
std::vector<Line> BreakLines(FT_Face face, const std::vector<char32_t>& text, int width,
                             bool wrap) {
    std::vector<Line> lines(1);
    int last_space = -1;  // index in the current line
    for (char32_t code : text) {
        if (code == U'\n') {
            lines.emplace_back();
            last_space = -1;
            continue;
        }
        Line& line = lines.back();
        const int advance = Advance(face, code);
        // A space never starts a new line; it may hang past the edge instead. The empty check lets
        // a glyph wider than the box stay on its line.
        if (wrap && line.width + advance > width && !line.glyphs.empty() && code != U' ') {
            Line next;
            // Without a space to break at, next stays empty and the word is split before this
            // glyph.
            if (last_space >= 0) {
                const auto cut = line.glyphs.begin() + last_space;
                next.glyphs.assign(cut + 1, line.glyphs.end());
                line.glyphs.erase(cut, line.glyphs.end());
            }
            line.width = 0;
            for (char32_t c : line.glyphs)
                line.width += Advance(face, c);
            for (char32_t c : next.glyphs)
                next.width += Advance(face, c);
            lines.push_back(std::move(next));
            last_space = -1;
        }
        // Fetched again because push_back may have moved the lines, leaving the earlier reference
        // dangling.
        Line& current = lines.back();
        if (code == U' ')
            last_space = static_cast<int>(current.glyphs.size());
        current.glyphs.push_back(code);
        current.width += advance;
    }
    return lines;
}

// Relies on anchors being numbered row by row from 0: value 5 gives column 2 (right) and, in Row,
// row 1 (middle).
int Column(engine::ui::TextAnchor anchor) {
    return static_cast<int>(anchor) % 3;  // 0 left, 1 centre, 2 right
}
int Row(engine::ui::TextAnchor anchor) {
    return static_cast<int>(anchor) / 3;  // 0 upper, 1 middle, 2 lower
}

}  // namespace

Coverage TextRasterizer::Draw(const TextBox& box) {
    Coverage out;
    // At least 1 by 1, so the mask is never empty.
    out.width = std::max(box.width, 1);
    out.height = std::max(box.height, 1);
    out.alpha.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    FT_Face face = box.style == engine::ui::FontStyle::Bold ? fonts_->bold : fonts_->regular;
    // Must come before BreakLines, which measures at this size. A width of 0 means the same as the
    // height.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(box.pixel_size, 1)));
    const auto lines = BreakLines(face, DecodeUtf8(box.text), out.width,
                                  box.wrap == engine::ui::HorizontalWrap::Wrap);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int line_height = static_cast<int>(face->size->metrics.height >> 6);
    const int block = line_height * static_cast<int>(lines.size());
    // A block taller than the box gets a negative top: height 40 and block 60 give -10 when
    // centred, cutting both ends equally, while lower alignment cuts the first lines.
    int top = 0;
    if (Row(box.alignment) == 1)
        top = (out.height - block) / 2;
    else if (Row(box.alignment) == 2)
        top = out.height - block;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        int pen_x = 0;
        if (Column(box.alignment) == 1)
            pen_x = (out.width - line.width) / 2;
        else if (Column(box.alignment) == 2)
            pen_x = out.width - line.width;
        const int baseline = top + static_cast<int>(n) * line_height + ascender;
        for (char32_t code : line.glyphs) {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                // bitmap_top counts upwards from the baseline while y grows downwards: baseline 20
                // and bitmap_top 12 put row 0 at y = 8.
                const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
                if (y < 0 || y >= out.height)
                    continue;
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int x = pen_x + glyph->bitmap_left + static_cast<int>(col);
                    if (x < 0 || x >= out.width)
                        continue;
                    // Rows are pitch bytes apart, which can be more than the bitmap's width.
                    const std::uint8_t value =
                        bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch +
                                      static_cast<std::ptrdiff_t>(col)];
                    auto& dst = out.alpha[static_cast<std::size_t>(y) *
                                              static_cast<std::size_t>(out.width) +
                                          static_cast<std::size_t>(x)];
                    // Keeps the stronger coverage where neighbouring glyphs overlap, so one
                    // glyph's empty pixels do not erase another's.
                    dst = std::max(dst, value);
                }
            }
            pen_x += static_cast<int>(glyph->advance.x >> 6);
        }
    }
    // Stays 0 for text that is blank or falls wholly outside the box.
    out.inked = static_cast<int>(
        std::count_if(out.alpha.begin(), out.alpha.end(), [](std::uint8_t a) { return a > 0; }));
    return out;
}

}  // namespace render

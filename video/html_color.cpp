/*
 * Turns colour text into four floats by reducing each accepted form to eight hex digits and
 * decoding those in one place. ParseHtmlColor sends text that starts with # through WidenHex and
 * looks up anything else in the name table. Both paths end in FromEightDigits, and a failure at
 * any step comes back as an empty optional.
 */
#include "video/html_color.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/text.h"

namespace video {
namespace {

struct NamedColor {
    std::string_view name;
    std::string_view hex;
};

// Names must be in lower case here, because the lookup lowers its input before comparing.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"red", "ff0000ff"},      {"cyan", "00ffffff"},      {"blue", "0000ffff"},
    {"darkblue", "0000a0ff"}, {"lightblue", "add8e6ff"}, {"purple", "800080ff"},
    {"yellow", "ffff00ff"},   {"lime", "00ff00ff"},      {"fuchsia", "ff00ffff"},
    {"white", "ffffffff"},    {"silver", "c0c0c0ff"},    {"grey", "808080ff"},
    {"black", "000000ff"},    {"orange", "ffa500ff"},    {"brown", "a52a2aff"},
    {"maroon", "800000ff"},   {"green", "008000ff"},     {"olive", "808000ff"},
    {"navy", "000080ff"},     {"teal", "008080ff"},      {"aqua", "00ffffff"},
    {"magenta", "ff00ffff"},
}};

// Eight digits RRGGBBAA, or none when one is not a hex digit.
std::optional<glm::vec4> FromEightDigits(std::string_view digits) {
    // Needs at least eight characters, which both callers provide. For ffa500ff the result is (1,
    // 0.647, 0, 1), since a5 is 165 and 165 / 255 is about 0.647.
    glm::vec4 color{0.0f};
    for (int channel = 0; channel < 4; ++channel) {
        const auto at = static_cast<std::size_t>(channel) * 2;
        const int high = engine::HexDigitValue(digits[at]);
        const int low = engine::HexDigitValue(digits[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        color[channel] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return color;
}

// "#" and 3, 4, 6 or 8 digits, widened to eight.
std::optional<std::string> WidenHex(std::string_view digits) {
    std::string wide;
    switch (digits.size()) {
        case 3:
        case 4:
            // Short forms double each digit: f80 becomes ff8800, and the ff added below makes it
            // opaque.
            for (char digit : digits)
                wide += std::string(2, digit);
            break;
        case 6:
        case 8:
            wide = std::string(digits);
            break;
        // A lone # arrives with zero digits and ends here too.
        default:
            return std::nullopt;
    }
    if (wide.size() == 6)
        wide += "ff";
    return wide;
}

}  // namespace

std::optional<glm::vec4> ParseHtmlColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        const auto wide = WidenHex(text.substr(1));
        if (!wide)
            return std::nullopt;
        return FromEightDigits(*wide);
    }
    const std::string lower = engine::AsciiLower(text);
    for (const auto& named : kNamedColors) {
        if (named.name == lower)
            return FromEightDigits(named.hex);
    }
    return std::nullopt;
}

}  // namespace video

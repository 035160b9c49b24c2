/*
 * Turns a hex text into a colour in three stages: normalise to digits with an alpha byte, parse
 * them into one 32-bit number, then cut that number into four channels.
 */
#include "menus/string_ex.h"

#include <cstdint>
#include <string>

#include "engine/text.h"

namespace {

// Parses digits but quotes original in the error, so the message shows the text as the caller
// wrote it, before "#" was dropped or "FF" added.
std::uint32_t ParseHex32(std::string_view digits, std::string_view original) {
    // Eight digits fill the 32 bits exactly; a ninth would shift the first one out.
    if (digits.empty() || digits.size() > 8) {
        throw ColorParseError("not a hex colour: \"" + std::string(original) + "\"");
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = engine::HexDigitValue(c);
        if (digit < 0) {
            throw ColorParseError("not a hex colour: \"" + std::string(original) + "\"");
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

float Channel(std::uint32_t value, int shift) {
    return static_cast<float>((value >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

glm::vec4 StringEx::ToColor(std::string_view color, float multiplier) {
    std::string digits(color.starts_with('#') ? color.substr(1) : color);
    if (digits.size() == 6) {
        digits += "FF";
    }
    const std::uint32_t v = ParseHex32(digits, color);
    // With "#FF8000" and multiplier 1.2, v is 0xFF8000FF: red 1.2, green about 0.6, blue 0, alpha
    // 1.
    return glm::vec4(Channel(v, 24) * multiplier, Channel(v, 16) * multiplier,
                     Channel(v, 8) * multiplier, Channel(v, 0));
}

#pragma once
// StringEx::ToColor: the one parser for the rebrand's hex colour texts (theme colours and the
// colours of server menu entries).
//
// "#" is optional; six digits are RRGGBB and read as opaque, eight are RRGGBBAA. Any other
// length is read as the number it spells: "FFF" is 0x00000FFF, so red 0, green 0, blue 15/255
// and alpha 1 (the low byte). The multiplier scales red, green and blue, never alpha, and nothing
// is clamped (a highlighted colour may exceed 1).
//
// A text with a non-hex character, more than eight digits or no digits throws ColorParseError,
// which ends the calling operation (tinting stops at that reference, a menu stops building at
// that entry).

#include <stdexcept>
#include <string_view>

#include <glm/vec4.hpp>

class ColorParseError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

class StringEx {
  public:
    StringEx() = delete;

    static glm::vec4 ToColor(std::string_view color, float multiplier);
};

/*
 * Turns the colour notations of scenario JSON into glm vectors and prints such vectors back as
 * hex. ColorFromJson passes strings to FromHex and reads arrays itself, and both answer nullopt
 * for a malformed value, so a caller can test a value first and dereference the result later.
 * ColorText works in the other direction and needs no check.
 */
#include "app/scenario/colors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace app {
namespace {

std::optional<glm::vec4> FromHex(const std::string& text) {
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    if (!std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    // Alpha starts at 1, so "#RRGGBB", whose three pairs leave it untouched, comes out opaque.
    glm::vec4 color{1.0f};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const int byte = std::stoi(text.substr(1 + i * 2, 2), nullptr, 16);
        color[static_cast<glm::length_t>(i)] = static_cast<float>(byte) / 255.0f;
    }
    return color;
}

}  // namespace

std::optional<glm::vec4> ColorFromJson(const nlohmann::json& value) {
    if (value.is_string())
        return FromHex(value.get<std::string>());
    if (!value.is_array() || value.size() != 4)
        return std::nullopt;
    glm::vec4 color{0.0f};
    for (glm::length_t i = 0; i < 4; ++i) {
        const auto& component = value[static_cast<std::size_t>(i)];
        if (!component.is_number() || component.get<double>() < 0.0 ||
            component.get<double>() > 1.0)
            return std::nullopt;
        color[i] = component.get<float>();
    }
    return color;
}

std::string ColorText(const glm::vec4& color) {
    char buffer[16];
    const auto byte = [](float component) {
        // Clamping keeps each value within two hex digits; 0.5 becomes 127.5, rounds to 128 and
        // prints as 80.
        return static_cast<unsigned>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
    };
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(color.r), byte(color.g),
                  byte(color.b), byte(color.a));
    return buffer;
}

}  // namespace app

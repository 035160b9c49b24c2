#pragma once
// Colours as scenarios write them: "#RRGGBB", "#RRGGBBAA" or [r, g, b, a] with components
// from 0 to 1, and as expectations print them ("#RRGGBBAA").

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

std::optional<glm::vec4> ColorFromJson(const nlohmann::json& value);
std::string ColorText(const glm::vec4& color);

}  // namespace app

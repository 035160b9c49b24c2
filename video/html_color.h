#pragma once
// The HTML colour parser the chroma key reads its key colour with: "#RGB", "#RGBA",
// "#RRGGBB" (alpha 1), "#RRGGBBAA", or a colour name ("red", "cyan", ...). Not the theme
// colour parser of the menus (StringEx::ToColor), which takes the digits without "#".

#include <optional>
#include <string_view>

#include <glm/glm.hpp>

namespace video {

// The colour (components in [0, 1]), or none when the text is no HTML colour.
std::optional<glm::vec4> ParseHtmlColor(std::string_view text);

}  // namespace video

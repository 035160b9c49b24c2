#pragma once
// Material: a named shader with float and colour properties by name ("_CKCol", "_Range",
// "_HueRange" of the chroma-key shader), and an optional texture name. A value type.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace engine {

struct Material {
    std::string name;
    std::string shader;
    std::string texture;  // name of the main texture ("" for none)

    void SetFloat(std::string_view property, float value);
    // The value, or std::nullopt when the property was never set.
    std::optional<float> GetFloat(std::string_view property) const;
    void SetColor(std::string_view property, glm::vec4 value);
    std::optional<glm::vec4> GetColor(std::string_view property) const;
    bool HasProperty(std::string_view property) const;

    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, glm::vec4, std::less<>> colors;
};

}  // namespace engine

/*
 * Stores a material's float and colour properties in two maps searched by name; setting a name
 * again replaces its value.
 */
#include "engine/material.h"

namespace engine {

void Material::SetFloat(std::string_view property, float value) {
    floats.insert_or_assign(std::string(property), value);
}

std::optional<float> Material::GetFloat(std::string_view property) const {
    // The map's transparent comparator lets the view be searched directly, without building a
    // string.
    auto it = floats.find(property);
    if (it == floats.end())
        return std::nullopt;
    return it->second;
}

void Material::SetColor(std::string_view property, glm::vec4 value) {
    colors.insert_or_assign(std::string(property), value);
}

std::optional<glm::vec4> Material::GetColor(std::string_view property) const {
    auto it = colors.find(property);
    if (it == colors.end())
        return std::nullopt;
    return it->second;
}

// The maps are independent, so one name may be in both.
bool Material::HasProperty(std::string_view property) const {
    return floats.find(property) != floats.end() || colors.find(property) != colors.end();
}

}  // namespace engine

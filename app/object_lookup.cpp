/*
 * Turns the names written in scenarios into objects and operations of the loaded scenes. An object
 * name is tried as an alias first, then as "NAME#N", then as a plain name that must be unique. A
 * lookup that fails returns a null object with a message for the reader, and operations that are
 * not found give an empty list.
 */
#include "app/object_lookup.h"

#include <charconv>

#include "engine/scene.h"

namespace app {
namespace {

// "NAME#N": the N-th (from 1) of the objects named NAME, in scene order; 0 when the name has
// no such suffix.
std::size_t OrdinalOf(std::string_view alias_or_name, std::string_view& name) {
    // The last '#' counts: "A#B#2" is number 2 of the objects named "A#B".
    const auto hash = alias_or_name.rfind('#');
    if (hash == std::string_view::npos || hash + 1 == alias_or_name.size())
        return 0;
    const std::string_view digits = alias_or_name.substr(hash + 1);
    std::size_t ordinal = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), ordinal);
    // The digits must fill the whole suffix: "Cell#12" gives 12, while "Cell#12x", "Cell#0" and an
    // overflowing number give 0.
    if (error != std::errc() || end != digits.data() + digits.size() || ordinal == 0)
        return 0;
    name = alias_or_name.substr(0, hash);
    return ordinal;
}

ObjectLookup FindNth(const engine::SceneManager& scenes, std::string_view name,
                     std::size_t ordinal) {
    auto named = scenes.FindObjectsByName(name);
    // The ordinal is at least 1 here, since FindObject takes 0 as "no suffix"; the subtraction
    // cannot wrap.
    if (ordinal <= named.size())
        return {named[ordinal - 1], ""};
    return {nullptr, "no object '" + std::string(name) + "' number " + std::to_string(ordinal) +
                         " (there are " + std::to_string(named.size()) + ")"};
}

}  // namespace

ObjectLookup FindObject(const engine::SceneManager& scenes, std::string_view alias_or_name) {
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        if (engine::GameObject* found = scene->FindAlias(alias_or_name))
            return {found, ""};
    }
    std::string_view base;
    // Once the suffix parses, its result is final: the full text is not tried as a plain name
    // afterwards.
    if (const std::size_t ordinal = OrdinalOf(alias_or_name, base))
        return FindNth(scenes, base, ordinal);
    auto named = scenes.FindObjectsByName(alias_or_name);
    if (named.size() == 1)
        return {named.front(), ""};
    const std::string name(alias_or_name);
    if (named.empty())
        return {nullptr, "no object '" + name + "' in the loaded scenes"};
    return {nullptr, std::to_string(named.size()) + " objects named '" + name +
                         "'; name it as \"Class.field\" or \"" + name + "#N\" (the N-th)"};
}

std::vector<std::function<void()>> FindOperations(const engine::SceneManager& scenes,
                                                  std::string_view name) {
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        auto found = scene->FindOperations(name);
        if (!found.empty())
            return found;
    }
    return {};
}

}  // namespace app

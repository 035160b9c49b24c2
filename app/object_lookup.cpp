#include "app/object_lookup.h"

#include "engine/scene.h"

namespace app {

ObjectLookup FindObject(const engine::SceneManager& scenes, std::string_view alias_or_name) {
    for (engine::Scene* scene : scenes.LoadedScenes()) {
        if (engine::GameObject* found = scene->FindAlias(alias_or_name))
            return {found, ""};
    }
    auto named = scenes.FindObjectsByName(alias_or_name);
    if (named.size() == 1)
        return {named.front(), ""};
    const std::string name(alias_or_name);
    if (named.empty())
        return {nullptr, "no object '" + name + "' in the loaded scenes"};
    return {nullptr, std::to_string(named.size()) + " objects named '" + name +
                         "'; name it as \"Class.field\""};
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

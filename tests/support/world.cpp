/*
 * Builds the app from default settings plus a test's JSON overrides, then finds objects and
 * operations in whichever scenes are loaded. A failed lookup throws, so a mistyped name cannot
 * pass for a hidden object.
 */
#include "tests/support/world.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/scenario/object_lookup.h"
#include "engine/scene_manager.h"

namespace test_support {
namespace {

platform::Settings TestSettings(std::string_view overrides, const std::filesystem::path& data) {
    platform::Settings settings = platform::Settings::Defaults();
    nlohmann::json json = nlohmann::json::parse(overrides);
    // A test that names its own data_dir keeps it; otherwise the world's temporary folder is used.
    if (!json.contains("data_dir"))
        json["data_dir"] = data.string();
    settings.Override(json);
    return settings;
}

}  // namespace

// data is declared before app, so its path exists here and the folder outlives the app.
World::World(std::string_view settings_json)
    : app(std::make_unique<app::AppWorld>(TestSettings(settings_json, data.Path()))) {}

engine::GameObject& World::Object(std::string_view alias_or_name) {
    const app::ObjectLookup found = app::FindObject(app->runtime.scenes(), alias_or_name);
    if (!found.object)
        throw std::runtime_error(found.problem);
    return *found.object;
}

bool World::Shown(std::string_view alias_or_name) {
    return Object(alias_or_name).activeInHierarchy();
}

void World::Call(std::string_view operation) {
    for (engine::Scene* scene : app->runtime.scenes().LoadedScenes()) {
        auto found = scene->FindOperations(operation);
        if (!found.empty()) {
            // Only the first match runs, and the search ends there.
            found.front()();
            return;
        }
    }
    throw std::runtime_error("no operation '" + std::string(operation) + "' in the loaded scenes");
}

}  // namespace test_support

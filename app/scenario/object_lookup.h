#pragma once
// How scenarios name things in the running app:
//   OBJECT     "Class.field": what that field of the live controller holds at this moment
//              (declared where it is wired, scenes/bind.h), or a unique object name;
//   OBJECT#N   the N-th (from 1) object named NAME in scene order, for objects made from one
//              template (the catalogue's cells, the menus' entries);
//   operation  "Class.Operation" as recorded by scenes::BindClick / BindOperation.
// Looks in every loaded scene, in load order. A name that matches nothing gets the nearest
// names the app has ("did you mean panel_Loading?").

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace app {

struct ObjectLookup {
    engine::GameObject* object = nullptr;
    // Why there is none: "no object 'x' in the loaded scenes; did you mean ...?",
    // "SideMenu.logoutEntry is empty (not built yet)", "3 objects named 'x'; ...".
    std::string problem{};
};

ObjectLookup FindObject(const engine::SceneManager& scenes, std::string_view alias_or_name);

// The operations recorded under that name (the first loaded scene that has any).
std::vector<std::function<void()>> FindOperations(const engine::SceneManager& scenes,
                                                  std::string_view name);

// Why no operation has that name, with the nearest ones.
std::string NoOperation(const engine::SceneManager& scenes, std::string_view name);

// Up to three of `names` nearest to `wanted` (edit distance, case ignored), nearest first;
// only those close enough to be a likely typo.
std::vector<std::string> NearestNames(std::string_view wanted,
                                      const std::vector<std::string>& names);

// "; did you mean a, b or c?" or "" when none is near.
std::string DidYouMean(std::string_view wanted, const std::vector<std::string>& names);

// What a scenario can name in the loaded scenes, for `lumora objects` and suggestions.
std::vector<std::string> ObjectNames(const engine::SceneManager& scenes);
std::vector<std::string> OperationNames(const engine::SceneManager& scenes);

}  // namespace app

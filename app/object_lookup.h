#pragma once
// How scenarios name things in the running app: an OBJECT is "Class.field" (the alias the
// scene builder recorded when it wired that field, scenes/bind.h) or a unique object name;
// "NAME#N" is the N-th (from 1) object named NAME in scene order, for objects made from one
// template (the catalogue's cells); an operation is "Class.Operation" as recorded by
// scenes::BindClick / BindOperation.
// Looks in every loaded scene, in load order.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace app {

struct ObjectLookup {
    engine::GameObject* object = nullptr;
    std::string problem{};  // why there is none: "no object 'x'", "3 objects named 'x'"
};

ObjectLookup FindObject(const engine::SceneManager& scenes, std::string_view alias_or_name);

// The operations recorded under that name (the first loaded scene that has any).
std::vector<std::function<void()>> FindOperations(const engine::SceneManager& scenes,
                                                  std::string_view name);

}  // namespace app

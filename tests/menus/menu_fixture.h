#pragma once
// What the menu tests share: a world whose rebrand share answers the two menu requests, and
// quick looks at the built entries and the tracker's camera calls.

#include <algorithm>
#include <string>
#include <vector>

#include "core/constant.h"
#include "engine/game_object.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/world.h"

namespace menus_test {

inline std::string Entry(const std::string& name, const std::string& link,
                         const std::string& color) {
    return R"({"name":")" + name + R"(","link":")" + link + R"(","color":")" + color + R"("})";
}

// The entries attached to a menu's container, in child order.
inline std::vector<engine::GameObject*> Entries(test_support::World& world,
                                                const char* container_alias) {
    std::vector<engine::GameObject*> entries;
    for (engine::Transform* child : world.Object(container_alias).transform().children()) {
        if (!child->gameObject().IsDestroyRequested())
            entries.push_back(&child->gameObject());
    }
    return entries;
}

inline glm::vec2 ContainerSize(test_support::World& world, const char* container_alias) {
    return world.Object(container_alias).GetComponent<engine::ui::RectTransform>()->sizeDelta;
}

inline int CameraCalls(test_support::World& world, const std::string& call) {
    const auto& calls = world.device().tracker.Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace menus_test

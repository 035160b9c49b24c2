#pragma once
// Small builders the scene parts share for their UI objects: a child object, a child carrying
// one widget model, a tappable child bound to an operation, and the object wiring requires.
//
//   auto& panel = scenes::Child(canvas, "panel_Alert");
//   controller.title = scenes::Widget<engine::ui::Text>(panel, "txtTitle");
//   scenes::Tap(panel, "btnClose", "Panel_Alert.HidePanel", [c = engine::Ref(c)] { c->HidePanel();
//   });

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "scenes/bind.h"

namespace scenes {

enum class Shown { Yes, No };

// A new child of `parent` (or a root of `scene` when parent is null).
inline engine::GameObject& Child(engine::Scene& scene, engine::GameObject* parent, std::string name,
                                 Shown shown = Shown::Yes) {
    engine::GameObject& object =
        scene.CreateGameObject(std::move(name), parent ? &parent->transform() : nullptr);
    if (shown == Shown::No)
        object.SetActive(false);
    return object;
}
inline engine::GameObject& Child(engine::GameObject& parent, std::string name,
                                 Shown shown = Shown::Yes) {
    return Child(parent.scene(), &parent, std::move(name), shown);
}

// The object `name` of `scene` that wiring needs (its unique name). A scene without it is a
// builder fault: this throws naming the object, so the build stops with one error line
// ("Exception in scene builder 'Main': ...") instead of wiring around the gap.
inline engine::GameObject& RequireObject(engine::Scene& scene, std::string_view name) {
    if (engine::GameObject* found = scene.Find(name))
        return *found;
    throw std::logic_error("the scene '" + scene.name() + "' has no object '" + std::string(name) +
                           "'");
}

// A new child carrying a fresh widget (or any component) of type W.
template <class W>
W& Widget(engine::GameObject& parent, std::string name) {
    return Child(parent, std::move(name)).AddComponent<W>();
}

// A new child with a button that runs `run`, recorded as `operation`.
inline engine::ui::Button& Tap(engine::GameObject& parent, std::string name, std::string operation,
                               std::function<void()> run) {
    return BindClick(Child(parent, std::move(name)), std::move(operation), std::move(run));
}

}  // namespace scenes

#pragma once
// Wiring helpers for the scene builders. Every scene reference a builder sets goes through
// Bind, which also records the reference under "Class.field", the name by which tests and
// scenarios reach the object ("AppManager.panel_Alert", "Panel_Alert.description"). Every
// control a builder binds to an operation goes through BindClick, which also records the
// operation as "Class.Operation" for scenarios that run it directly.
//
//   scenes::Bind(manager.panel_Loading, loading, "AppManager.panel_Loading");
//   scenes::BindClick(close, "VideoPlayManager.BtnUnload",
//                     [video = engine::Ref<VideoPlayManager>(video)] { video->BtnUnload(); });
// Capture controllers as Refs, never as references: a destroyed one then ends the tap with
// one error line instead of touching freed memory.

#include <functional>
#include <string>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/button.h"

namespace scenes {

// field = the object itself.
inline void Bind(engine::Ref<engine::GameObject>& field, engine::GameObject& object,
                 std::string alias) {
    field = object;
    object.scene().SetAlias(std::move(alias), object);
}

// field = a component; the alias names the component's object.
template <class T>
void Bind(engine::Ref<T>& field, T& component, std::string alias) {
    field = component;
    component.gameObject().scene().SetAlias(std::move(alias), component.gameObject());
}

// The object's button (added when missing) runs `run` on a tap; the scene records `run`
// under `operation` so a scenario can call it as the tap would.
inline engine::ui::Button& BindClick(engine::GameObject& object, std::string operation,
                                     std::function<void()> run) {
    auto* button = object.GetComponent<engine::ui::Button>();
    if (!button)
        button = &object.AddComponent<engine::ui::Button>();
    button->onClick.AddListener(run);
    object.scene().AddOperation(std::move(operation), std::move(run));
    return *button;
}

// An operation with no control of its own (bound to an animation event, a slider, ...).
inline void BindOperation(engine::Scene& scene, std::string operation, std::function<void()> run) {
    scene.AddOperation(std::move(operation), std::move(run));
}

}  // namespace scenes

#pragma once
// Wiring helpers for the scene builders. Every scene reference a builder sets goes through
// Bind, which also declares the field under "Class.field", the name by which tests and
// scenarios reach what it holds ("AppManager.panel_Alert", "Panel_Alert.description"); a
// field the controller sets itself is declared once with DeclareField beside the builder.
// The name is read when asked (engine/field_registry.h), so it follows the live field. Every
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
#include "engine/scene_manager.h"
#include "engine/ui/button.h"

namespace scenes {

// The object a field holds now (nullptr when it holds nothing or its object died).
inline engine::GameObject* HeldObject(const engine::Ref<engine::GameObject>& field) {
    return field.TryGet();
}
template <class T>
engine::GameObject* HeldObject(const engine::Ref<T>& field) {
    T* held = field.TryGet();
    return held ? &held->gameObject() : nullptr;
}

// What a field holds now, as a scenario asks about it.
template <class T>
engine::FieldReading ReadingOf(const engine::Ref<T>& field) {
    if (engine::GameObject* held = HeldObject(field))
        return {engine::FieldState::Holds, held};
    return {field.WasAssigned() ? engine::FieldState::Destroyed : engine::FieldState::Empty,
            nullptr};
}

// Declares "Class.field" for a field of a controller (a component) of `scene`'s runtime: the
// name reads the live field whenever it is asked, whoever set it. For fields a controller
// assigns itself (the entries a menu builds); Bind declares the fields it wires.
// A field outside any component (a plain struct) is recorded as the object it holds now.
template <class T>
void DeclareField(engine::Scene& scene, const engine::Ref<T>& field, std::string name) {
    engine::SceneManager& manager = scene.manager();
    if (engine::Component* owner = manager.ComponentHolding(&field)) {
        manager.fields().Declare(std::move(name), owner->lifetime(),
                                 [&field] { return ReadingOf(field); });
    } else if (engine::GameObject* held = HeldObject(field)) {
        held->scene().SetAlias(std::move(name), *held);
    }
}

// field = the object itself.
inline void Bind(engine::Ref<engine::GameObject>& field, engine::GameObject& object,
                 std::string alias) {
    field = object;
    DeclareField(object.scene(), field, std::move(alias));
}

// field = a component; the alias names the component's object.
template <class T>
void Bind(engine::Ref<T>& field, T& component, std::string alias) {
    field = component;
    DeclareField(component.gameObject().scene(), field, std::move(alias));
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

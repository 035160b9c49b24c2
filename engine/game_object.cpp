/*
 * Keeps an object's active state in step with its ancestors and takes in new components. SetActive
 * changes the object's own flag and recomputes the subtree before it reports the change.
 */
#include "engine/game_object.h"

#include "engine/lifecycle_call.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {

GameObject::GameObject(std::string name, Scene& scene, Runtime& runtime)
    : name_(std::move(name)), scene_(&scene), runtime_(&runtime), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (active == active_self_)
        return;
    active_self_ = active;
    RefreshActiveInHierarchy();
    runtime_->events().ReportActiveChanged(*this, active);
}

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform_.parent();
    const bool now =
        active_self_ && (parent == nullptr || parent->gameObject().active_in_hierarchy_);
    // Children depend on this flag alone, not on higher ancestors, so an unchanged value ends the
    // walk.
    if (now == active_in_hierarchy_)
        return;
    // Set before the recursion below, because each child reads its parent's flag.
    active_in_hierarchy_ = now;
    if (!now) {
        for (const auto& component : components_)
            component->StopAllCoroutines();
    }
    for (Transform* child : transform_.children())
        child->gameObject().RefreshActiveInHierarchy();
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& added = *component;
    // Owner and storage come before AwakeOrDefer, since Awake may use gameObject().
    added.game_object_ = this;
    components_.push_back(std::move(component));
    runtime_->Register(added);
    runtime_->AwakeOrDefer(added);
}

GameObject* GameObject::Find(std::string_view path) const {
    Transform* found = transform_.Find(path);
    return found ? &found->gameObject() : nullptr;
}

}  // namespace engine

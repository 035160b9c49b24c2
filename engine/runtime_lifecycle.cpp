// Runtime: how components join the frame loop and how objects leave it (deferred destroys).
#include <algorithm>

#include "engine/component.h"
#include "engine/lifecycle_call.h"
#include "engine/runtime.h"

namespace engine {
namespace {

// Rounds of destroys requested by OnDestroy handlers applied in the same frame end.
constexpr int kDestroyRounds = 8;

void CollectChildrenFirst(GameObject& object, std::vector<GameObject*>& out) {
    for (Transform* child : object.transform().children()) {
        CollectChildrenFirst(child->gameObject(), out);
    }
    out.push_back(&object);
}

}  // namespace

void Runtime::Register(Component& component) {
    components_.push_back(&component);
    pending_start_.push_back(&component);
}

void Runtime::AwakeOrDefer(Component& component) {
    if (scene_build_depth_ > 0) {
        pending_awake_.emplace_back(component);
        return;
    }
    CallLifecycle(component, "Awake", [&] { component.Awake(); });
}

void Runtime::BeginSceneBuild() {
    ++scene_build_depth_;
}

void Runtime::EndSceneBuild() {
    if (scene_build_depth_ == 0 || --scene_build_depth_ > 0)
        return;
    // Awake may add components of its own; those wake at once (no build is running now).
    std::vector<Ref<Component>> waking;
    waking.swap(pending_awake_);
    for (const auto& ref : waking) {
        if (Component* component = ref.TryGet())
            CallLifecycle(*component, "Awake", [&] { component->Awake(); });
    }
}

void Runtime::RequestDestroy(GameObject& object) {
    if (object.destroy_requested_ || !object.lifetime()->alive)
        return;
    object.destroy_requested_ = true;
    doomed_objects_.push_back(&object);
}

void Runtime::RequestDestroy(Component& component) {
    if (component.destroy_requested_ || !component.lifetime()->alive)
        return;
    component.destroy_requested_ = true;
    doomed_components_.push_back(&component);
}

void Destroy(GameObject& object) {
    object.runtime().RequestDestroy(object);
}

void Destroy(Component& component) {
    component.runtime().RequestDestroy(component);
}

void Runtime::ApplyDestroys() {
    std::vector<GameObject*> objects;
    std::vector<Component*> components;
    for (int round = 0; round < kDestroyRounds; ++round) {
        if (doomed_objects_.empty() && doomed_components_.empty())
            return;
        objects.swap(doomed_objects_);
        components.swap(doomed_components_);
        DestroyNow(objects, components);
        objects.clear();
        components.clear();
    }
}

void Runtime::DestroyNow(const std::vector<GameObject*>& objects,
                         const std::vector<Component*>& components) {
    // 1. Who goes: whole subtrees, children before their parent; each object's components in
    //    the order added; then single components whose object stays.
    std::vector<GameObject*> dying_objects;
    for (GameObject* object : objects) {
        if (object->dying_)
            continue;
        std::vector<GameObject*> subtree;
        CollectChildrenFirst(*object, subtree);
        for (GameObject* member : subtree) {
            if (member->dying_)
                continue;
            member->dying_ = true;
            dying_objects.push_back(member);
        }
    }
    std::vector<Component*> dying_components;
    for (GameObject* object : dying_objects) {
        for (const auto& component : object->components_) {
            component->dying_ = true;
            dying_components.push_back(component.get());
        }
    }
    for (Component* component : components) {
        if (component->dying_)
            continue;
        component->dying_ = true;
        dying_components.push_back(component);
    }
    if (dying_components.empty() && dying_objects.empty())
        return;

    // 2. OnDestroy while everything still exists, then their routines end.
    for (Component* component : dying_components) {
        CallLifecycle(*component, "OnDestroy", [&] { component->OnDestroy(); });
    }
    for (Component* component : dying_components)
        component->StopAllCoroutines();
    if (!tearing_down_) {
        for (GameObject* object : dying_objects)
            events_.ReportDestroyed(*object);
    }

    // 3. Refs see them as gone; the frame loop forgets them.
    for (Component* component : dying_components)
        component->MarkDead(component->name());
    for (GameObject* object : dying_objects)
        object->MarkDead(object->name());
    auto is_dead = [](const Component* c) { return c == nullptr || !c->lifetime()->alive; };
    components_.erase(std::remove_if(components_.begin(), components_.end(), is_dead),
                      components_.end());
    pending_start_.erase(std::remove_if(pending_start_.begin(), pending_start_.end(), is_dead),
                         pending_start_.end());
    // Destroys still requested for what goes now (a scene unload overtook them).
    std::erase_if(doomed_objects_, [](const GameObject* o) { return o->dying_; });
    std::erase_if(doomed_components_, [](const Component* c) { return c->dying_; });

    // 4. Free: single components from their objects, objects out of the hierarchy.
    for (Component* component : components) {
        GameObject& owner = component->gameObject();
        if (owner.dying_)
            continue;
        auto& owned = owner.components_;
        owned.erase(std::remove_if(owned.begin(), owned.end(),
                                   [&](const auto& c) { return c.get() == component; }),
                    owned.end());
    }
    for (GameObject* object : dying_objects) {
        Transform* parent = object->transform().parent();
        if (parent == nullptr || !parent->gameObject().dying_)
            object->transform().Unlink();
    }
    scenes_.FreeDeadObjects();
}

}  // namespace engine

#pragma once
// GameObject: a named node of a scene with a Transform, an active flag and owned components.
//
// Made only by a scene:  GameObject& panel = scene.CreateGameObject("panel_Alert");
//                        GameObject& title = scene.CreateGameObject("txtTitle",
//                        &panel.transform());
// Destroyed only by engine::Destroy(object) (deferred to the end of the frame) or by unloading
// its scene. Components are added with AddComponent<T>(args...), which calls Awake at once.
//
// Active flag: SetActive sets activeSelf; activeInHierarchy is false while the object or any
// ancestor is inactive. Objects not active in the hierarchy get no Start/Update/LateUpdate;
// when an object stops being active in the hierarchy, the routines of its components (and of
// its descendants' components) are stopped.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/transform.h"

namespace engine {

class Scene;
class SceneManager;
class Runtime;

enum class IncludeInactive { No, Yes };

class GameObject : public Object {
  public:
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Changes activeSelf; reports shown/hidden to WorldEvents when it changes.
    void SetActive(bool active);
    bool activeSelf() const { return active_self_; }
    bool activeInHierarchy() const { return active_in_hierarchy_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    Runtime& runtime() const { return *runtime_; }

    // Creates T(args...), attaches it and calls its Awake (through the failure boundary).
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent<T> needs a Component");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        added.footprint_ = sizeof(T);
        Attach(std::move(component));
        return added;
    }

    // The first component of type T (or derived from T) on this object, or nullptr.
    template <class T>
    T* GetComponent() const {
        for (const auto& component : components_) {
            if (auto* found = dynamic_cast<T*>(component.get()))
                return found;
        }
        return nullptr;
    }

    // This object first, then descendants depth-first in child order. Inactive objects are
    // skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(IncludeInactive inactive = IncludeInactive::No) const {
        T* found = nullptr;
        VisitHierarchy(inactive, [&](const GameObject& object) {
            found = object.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(IncludeInactive inactive = IncludeInactive::No) const {
        std::vector<T*> found;
        VisitHierarchy(inactive, [&](const GameObject& object) {
            for (const auto& component : object.components_) {
                if (auto* match = dynamic_cast<T*>(component.get()))
                    found.push_back(match);
            }
            return true;
        });
        return found;
    }

    // A descendant by path of child names ("Content/btnClose"), inactive ones included.
    GameObject* Find(std::string_view path) const;

    // True once engine::Destroy was called on this object (it still exists until the end of
    // the frame).
    bool IsDestroyRequested() const { return destroy_requested_; }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class SceneManager;
    friend class Runtime;
    friend class Transform;

    GameObject(std::string name, Scene& scene, Runtime& runtime);
    void Attach(std::unique_ptr<Component> component);
    // Recomputes activeInHierarchy for this subtree; stops routines where it turned false.
    void RefreshActiveInHierarchy();

    template <class Visit>
    void VisitHierarchy(IncludeInactive inactive, Visit&& visit) const {
        VisitHierarchyImpl(*this, inactive, visit);
    }
    template <class Visit>
    static bool VisitHierarchyImpl(const GameObject& object, IncludeInactive inactive,
                                   Visit& visit) {
        if (inactive == IncludeInactive::No && !object.activeInHierarchy())
            return true;
        if (!visit(object))
            return false;
        for (const Transform* child : object.transform_.children()) {
            if (!VisitHierarchyImpl(child->gameObject(), inactive, visit))
                return false;
        }
        return true;
    }

    std::string name_;
    Scene* scene_;
    Runtime* runtime_;
    Transform transform_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool destroy_requested_ = false;
    bool dying_ = false;  // being destroyed by the runtime now
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject().GetComponent<T>();
}

// Deferred destruction: the object (with its descendants) or the component goes at the end
// of the current frame; OnDestroy runs then, children before their parent, and an object's
// components in the order they were added. Calling it twice is harmless.
void Destroy(GameObject& object);
void Destroy(Component& component);

}  // namespace engine

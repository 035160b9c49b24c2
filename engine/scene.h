#pragma once
// Scene: one loaded scene ("Main", "GroundPlane", ...) and its root objects. Scenes are made
// by the SceneManager (a load calls the registered builder with the fresh Scene) or by
// SceneManager::CreateScene for tests and tools. A Scene lives until it is unloaded.
//
// Creating objects: scene.CreateGameObject(name) for a root, or
// scene.CreateGameObject(name, &parent.transform()) for a child (it joins the parent's scene).

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class GameObject;
class Transform;
class SceneManager;
class Runtime;

class Scene {
  public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    // Registration order of its builder; -1 for scenes made by CreateScene and the
    // "DontDestroyOnLoad" scene.
    int buildIndex() const { return build_index_; }

    // A new active object with an identity transform, a root or a child of `parent`.
    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);

    // Root objects in their order.
    std::vector<GameObject*> RootObjects() const;
    // By path from a root ("panel_Alert/txtTitle"), or, for a plain name, the first object
    // of that name in hierarchy order (depth-first, child order). Inactive objects included.
    GameObject* Find(std::string_view name_or_path) const;
    // Every object of the scene in hierarchy order (depth-first, child order).
    std::vector<GameObject*> AllObjects() const;

    // Names by which tests and scenarios reach an object that a controller field holds:
    // "AppManager.panel_Alert". The scene builder records them as it wires (scenes/bind.h).
    void SetAlias(std::string alias, GameObject& object);
    // The object under that alias, or nullptr (also when it has been destroyed).
    GameObject* FindAlias(std::string_view alias) const;

    // Operations bound to controls, by "Class.Operation", so a scenario can run one as a tap
    // on its control would. Later additions under the same name come after earlier ones.
    void AddOperation(std::string name, std::function<void()> run);
    std::vector<std::function<void()>> FindOperations(std::string_view name) const;
    // The names recorded with SetAlias / AddOperation, sorted, each once.
    std::vector<std::string> AliasNames() const;
    std::vector<std::string> OperationNames() const;

    SceneManager& manager() const { return *manager_; }
    Runtime& runtime() const;

  private:
    friend class SceneManager;
    friend class Transform;
    Scene(std::string name, int build_index, SceneManager& manager)
        : name_(std::move(name)), build_index_(build_index), manager_(&manager) {}

    std::string name_;
    int build_index_;
    SceneManager* manager_;
    std::vector<Transform*> roots_;
    std::map<std::string, std::shared_ptr<Lifetime>, std::less<>> alias_lifetimes_;
    std::map<std::string, GameObject*, std::less<>> aliases_;
    std::multimap<std::string, std::function<void()>, std::less<>> operations_;
};

// A template ("prefab"): a builder that makes a fresh object tree and returns its root.
using Template = std::function<GameObject&(Scene& scene, Transform* parent)>;

// Makes a fresh copy of `prefab` under `parent` (in the parent's scene).
GameObject& Instantiate(const Template& prefab, Transform& parent);

}  // namespace engine

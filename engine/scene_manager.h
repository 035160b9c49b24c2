#pragma once
// SceneManager: the registry of scene builders and the set of loaded scenes.
//
//   scenes.Register("Main", BuildMainScene);        // build index = registration order (0, 1..)
//   scenes.LoadScene("main");                       // names resolve case-insensitively
//   scenes.LoadScene("notification", engine::LoadSceneMode::Additive);
//   scenes.DontDestroyOnLoad(gameObject());
//
// Every load and unload is applied at the end of the frame it was requested in, after the
// deferred destroys, in the order requested (a change requested while changes are being
// applied waits for the next frame's end). Requested between frames, it is applied at the end
// of the next frame.
// - Single: every object of every loaded scene is destroyed (OnDestroy runs), except those in
//   the "DontDestroyOnLoad" scene; the old scenes are unloaded; then the builder runs on the
//   new scene, which becomes the active scene.
// - Additive: the builder runs on a new scene beside the loaded ones; the active scene stays.
// A builder creates objects and adds components (Awake runs as each is added) and wires
// scene references; Start comes in the next frame. An exception in a builder is logged
// ("Exception in scene builder 'Main': ...") and the scene keeps what was built.
//
// Owns every GameObject of every scene. Not for: streaming, scene assets, multiple threads.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async_operation.h"
#include "engine/field_registry.h"
#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {

class GameObject;
class Runtime;

enum class LoadSceneMode { Single, Additive };

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
  public:
    explicit SceneManager(Runtime& runtime);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Adds a scene builder under `name`; its build index is the number registered before it.
    void Register(std::string name, SceneBuilder builder);
    bool IsRegistered(std::string_view name) const;
    // Build index of a registered name (case-insensitive), or -1.
    int BuildIndexOf(std::string_view name) const;

    void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    void LoadScene(int build_index, LoadSceneMode mode = LoadSceneMode::Single);
    AsyncOperation LoadSceneAsync(std::string_view name,
                                  LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads the first loaded scene of that name (its objects are destroyed).
    AsyncOperation UnloadSceneAsync(std::string_view name);

    // An empty scene, made at once (no builder); the active scene if none is active.
    Scene& CreateScene(std::string name);

    // The scene most recently loaded with Single (or the first made); throws
    // std::logic_error when no scene is loaded.
    Scene& ActiveScene() const;
    bool IsLoaded(std::string_view name) const;
    // The first loaded scene of that name (case-insensitive), or nullptr.
    Scene* GetSceneByName(std::string_view name) const;
    // Loaded scenes in load order, the "DontDestroyOnLoad" scene (if used) last.
    std::vector<Scene*> LoadedScenes() const;

    // Moves the object's whole hierarchy (from its root) to the "DontDestroyOnLoad" scene,
    // which Single loads never destroy.
    void DontDestroyOnLoad(GameObject& object);

    // Across all loaded scenes, inactive objects included, in scene then hierarchy order.
    std::vector<GameObject*> FindObjectsByName(std::string_view name) const;
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> found;
        for (GameObject* object : AllObjects()) {
            for (const auto& component : object->components()) {
                if (auto* match = dynamic_cast<T*>(component.get()))
                    found.push_back(match);
            }
        }
        return found;
    }
    template <class T>
    T* FindObjectOfType() const {
        for (GameObject* object : AllObjects()) {
            if (auto* match = object->template GetComponent<T>())
                return match;
        }
        return nullptr;
    }
    std::vector<GameObject*> AllObjects() const;

    // The live component one of whose fields lies at `address`, or nullptr.
    Component* ComponentHolding(const void* address) const;
    // The "Class.field" names of controller fields (engine/field_registry.h).
    FieldRegistry& fields() { return fields_; }
    const FieldRegistry& fields() const { return fields_; }

    // Runtime use: applies the requested loads and unloads (end of frame).
    void ApplyPendingChanges();
    // Runtime use: unloads everything (teardown).
    void UnloadAll();

  private:
    friend class Scene;
    friend class Runtime;

    struct Registration {
        std::string name;
        SceneBuilder builder;
    };
    struct Change {
        enum class Kind { Load, Unload } kind;
        int build_index;   // Load
        std::string name;  // Unload
        LoadSceneMode mode;
        AsyncOperation operation;
    };

    GameObject& CreateObject(Scene& scene, std::string name, Transform* parent);
    void Queue(Change change);
    void ApplyLoad(const Change& change);
    void ApplyUnload(const Change& change);
    void DestroyScene(Scene& scene);
    Scene& DontDestroyOnLoadScene();
    // Frees objects destroyed by the runtime (their lifetime is over).
    void FreeDeadObjects();

    Runtime& runtime_;
    std::vector<Registration> registry_;
    std::vector<std::unique_ptr<Scene>> loaded_;  // load order
    std::unique_ptr<Scene> dont_destroy_;
    Scene* active_ = nullptr;
    std::vector<Change> pending_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    FieldRegistry fields_;
};

}  // namespace engine

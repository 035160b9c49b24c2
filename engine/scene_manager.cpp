/*
 * Queues scene loads and unloads and applies them later as a batch, so the request itself tears
 * nothing down. LoadScene and its relatives push a Change; ApplyPendingChanges takes the batch and
 * runs ApplyLoad or ApplyUnload on each. DestroyScene empties a scene through Runtime::DestroyNow,
 * which calls back into FreeDeadObjects to release the objects. objects_ owns the objects of all
 * scenes, while scenes and transforms link them by plain pointers, so a dying subtree must be
 * unlinked from what stays before it is freed.
 */
#include "engine/scene_manager.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/failure_boundary.h"
#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {
namespace {

constexpr const char* kDontDestroyOnLoad = "DontDestroyOnLoad";

// The size test comes first because std::equal reads as many characters from `b` as `a` has. The
// casts are needed since std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

SceneManager::SceneManager(Runtime& runtime) : runtime_(runtime) {}

SceneManager::~SceneManager() = default;

void SceneManager::Register(std::string name, SceneBuilder builder) {
    if (IsRegistered(name)) {
        throw std::invalid_argument("a scene named '" + name + "' is already registered");
    }
    registry_.push_back({std::move(name), std::move(builder)});
}

bool SceneManager::IsRegistered(std::string_view name) const {
    return BuildIndexOf(name) >= 0;
}

// Entries are appended and not removed here, so an index stays valid while a Change waits in the
// queue.
int SceneManager::BuildIndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < registry_.size(); ++i) {
        if (SameName(registry_[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    LoadSceneAsync(name, mode);
}

void SceneManager::LoadScene(int build_index, LoadSceneMode mode) {
    if (build_index < 0 || build_index >= static_cast<int>(registry_.size())) {
        LogError("Scene with build index " + std::to_string(build_index) + " couldn't be loaded: " +
                 std::to_string(registry_.size()) + " scenes are registered");
        return;
    }
    Queue({Change::Kind::Load, build_index, {}, mode, AsyncOperation()});
}

// The name is resolved now, so the scene must be registered before the request. Failure paths
// complete the operation with true, an applied change with false.
AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    AsyncOperation operation;
    const int index = BuildIndexOf(name);
    if (index < 0) {
        LogError("Scene '" + std::string(name) +
                 "' couldn't be loaded: no scene of that name is registered");
        operation.Complete(true);
        return operation;
    }
    Queue({Change::Kind::Load, index, {}, mode, operation});
    return operation;
}

// The name is looked up when the change is applied, so it may refer to a scene whose load is
// queued ahead of it. The -1 and Single fill fields that ApplyUnload doesn't read.
AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
    AsyncOperation operation;
    Queue({Change::Kind::Unload, -1, std::string(name), LoadSceneMode::Single, operation});
    return operation;
}

void SceneManager::Queue(Change change) {
    pending_.push_back(std::move(change));
}

Scene& SceneManager::CreateScene(std::string name) {
    loaded_.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), -1, *this)));
    if (!active_)
        active_ = loaded_.back().get();
    return *loaded_.back();
}

Scene& SceneManager::ActiveScene() const {
    if (!active_)
        throw std::logic_error("no scene is loaded yet");
    return *active_;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
    for (const auto& scene : loaded_) {
        if (SameName(scene->name(), name))
            return scene.get();
    }
    if (dont_destroy_ && SameName(dont_destroy_->name(), name))
        return dont_destroy_.get();
    return nullptr;
}

bool SceneManager::IsLoaded(std::string_view name) const {
    return GetSceneByName(name) != nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
    std::vector<Scene*> scenes;
    for (const auto& scene : loaded_)
        scenes.push_back(scene.get());
    if (dont_destroy_)
        scenes.push_back(dont_destroy_.get());
    return scenes;
}

// Made on first use and kept outside loaded_, so a Single load, which empties loaded_, passes it
// by.
Scene& SceneManager::DontDestroyOnLoadScene() {
    if (!dont_destroy_) {
        dont_destroy_ = std::unique_ptr<Scene>(new Scene(kDontDestroyOnLoad, -1, *this));
    }
    return *dont_destroy_;
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
    Transform& root = object.transform().root();
    Scene& keep = DontDestroyOnLoadScene();
    if (&root.gameObject().scene() == &keep)
        return;
    root.Unlink();
    Transform::MoveSubtreeToScene(root, keep);
    keep.roots_.push_back(&root);
}

std::vector<GameObject*> SceneManager::AllObjects() const {
    std::vector<GameObject*> all;
    for (Scene* scene : LoadedScenes()) {
        auto objects = scene->AllObjects();
        all.insert(all.end(), objects.begin(), objects.end());
    }
    return all;
}

Component* SceneManager::ComponentHolding(const void* address) const {
    for (const auto& object : objects_) {
        // Objects marked dead stay in objects_ until FreeDeadObjects runs, so they are skipped.
        if (!object->lifetime()->alive)
            continue;
        for (const auto& component : object->components()) {
            if (component->lifetime()->alive && component->Holds(address))
                return component.get();
        }
    }
    return nullptr;
}

std::vector<GameObject*> SceneManager::FindObjectsByName(std::string_view name) const {
    std::vector<GameObject*> found;
    for (GameObject* object : AllObjects()) {
        if (object->name() == name)
            found.push_back(object);
    }
    return found;
}

GameObject& SceneManager::CreateObject(Scene& scene, std::string name, Transform* parent) {
    Scene& target = parent ? parent->gameObject().scene() : scene;
    // objects_ holds pointers, so the reference taken below stays valid when the vector grows.
    objects_.push_back(
        std::unique_ptr<GameObject>(new GameObject(std::move(name), target, runtime_)));
    GameObject& object = *objects_.back();
    if (parent) {
        object.transform_.parent_ = parent;
        parent->children_.push_back(&object.transform_);
        object.RefreshActiveInHierarchy();
    } else {
        target.roots_.push_back(&object.transform_);
    }
    return object;
}

void SceneManager::ApplyPendingChanges() {
    if (pending_.empty())
        return;
    std::vector<Change> changes;
    changes.swap(pending_);  // changes requested while applying wait for the next frame
    for (const Change& change : changes) {
        if (change.kind == Change::Kind::Load) {
            ApplyLoad(change);
        } else {
            ApplyUnload(change);
        }
    }
}

void SceneManager::ApplyLoad(const Change& change) {
    // Copied: a builder may register more scenes.
    const Registration registration = registry_[static_cast<std::size_t>(change.build_index)];
    if (change.mode == LoadSceneMode::Single) {
        // DestroyScene takes the scene out of loaded_, which is what ends this loop.
        while (!loaded_.empty())
            DestroyScene(*loaded_.front());
    }
    loaded_.push_back(
        std::unique_ptr<Scene>(new Scene(registration.name, change.build_index, *this)));
    Scene& scene = *loaded_.back();
    if (change.mode == LoadSceneMode::Single || !active_)
        active_ = &scene;
    // While a build is open the runtime queues each Awake, and EndSceneBuild runs them once the
    // builder is done wiring. The catch keeps a throwing builder from skipping EndSceneBuild,
    // which would leave later Awakes queued. The scene still counts as loaded then: the event is
    // reported and the operation completes with false.
    runtime_.BeginSceneBuild();
    try {
        registration.builder(scene);
    } catch (...) {
        LogCurrentException("scene builder '" + registration.name + "'", "");
    }
    runtime_.EndSceneBuild();
    runtime_.events().ReportSceneLoaded(scene.name(), change.mode);
    AsyncOperation operation = change.operation;
    operation.Complete(false);
}

void SceneManager::ApplyUnload(const Change& change) {
    AsyncOperation operation = change.operation;
    // Searches loaded_ alone, so the scene made by DontDestroyOnLoadScene can't be unloaded by
    // name, though GetSceneByName finds it.
    auto found = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& scene) {
        return SameName(scene->name(), change.name);
    });
    if (found == loaded_.end()) {
        LogError("Scene '" + change.name + "' couldn't be unloaded: it is not loaded");
        operation.Complete(true);
        return;
    }
    DestroyScene(**found);
    operation.Complete(false);
}

void SceneManager::DestroyScene(Scene& scene) {
    // OnDestroy handlers may make objects in the dying scene; those go too.
    while (!scene.roots_.empty())
        runtime_.DestroyNow(scene.RootObjects(), {});
    // Both values are read before the scene is freed just below; `scene` dangles after that, so
    // the event gets the copied name.
    const std::string name = scene.name();
    const bool was_active = active_ == &scene;
    if (&scene == dont_destroy_.get()) {
        dont_destroy_.reset();
    } else {
        std::erase_if(loaded_, [&](const auto& s) { return s.get() == &scene; });
    }
    // The oldest scene left takes over: with A, B, C loaded and A active, unloading A makes B
    // active. With none left, ActiveScene throws until another scene is made.
    if (was_active)
        active_ = loaded_.empty() ? nullptr : loaded_.front().get();
    runtime_.events().ReportSceneUnloaded(name);
}

// Queued changes are dropped first so that none is applied later. Scenes go newest first, the kept
// scene last.
void SceneManager::UnloadAll() {
    pending_.clear();
    while (!loaded_.empty())
        DestroyScene(*loaded_.back());
    if (dont_destroy_)
        DestroyScene(*dont_destroy_);
}

// Runs at the end of DestroyNow, after dying objects are marked dead and cut from the hierarchy.
// Erasing the owning pointers deletes the objects, so raw pointers to them dangle from here on.
void SceneManager::FreeDeadObjects() {
    std::erase_if(objects_, [](const auto& object) { return !object->lifetime()->alive; });
}

}  // namespace engine

/*
 * Creates objects in a scene, walks its object trees and keeps two name tables, one for aliased
 * objects and one for operations. Creation goes to the SceneManager, which owns the objects; a
 * Scene holds plain pointers to its root transforms and reaches the rest through their children.
 * Listings and plain-name searches go depth-first, a parent before its children.
 */
#include "engine/scene.h"

#include "engine/game_object.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

void CollectInOrder(Transform& transform, std::vector<GameObject*>& out) {
    out.push_back(&transform.gameObject());
    for (Transform* child : transform.children())
        CollectInOrder(*child, out);
}

GameObject* FindByName(const Transform& transform, std::string_view name) {
    if (transform.gameObject().name() == name)
        return &transform.gameObject();
    for (const Transform* child : transform.children()) {
        if (GameObject* found = FindByName(*child, name))
            return found;
    }
    return nullptr;
}

}  // namespace

GameObject& Scene::CreateGameObject(std::string name, Transform* parent) {
    return manager_->CreateObject(*this, std::move(name), parent);
}

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> roots;
    roots.reserve(roots_.size());
    for (Transform* root : roots_)
        roots.push_back(&root->gameObject());
    return roots;
}

std::vector<GameObject*> Scene::AllObjects() const {
    std::vector<GameObject*> all;
    for (Transform* root : roots_)
        CollectInOrder(*root, all);
    return all;
}

// For "panel_Alert/txtTitle" the slash is at 11, so the root must be called "panel_Alert" and its
// transform looks up "txtTitle". Roots may share a name: a miss under one goes on to the next.
GameObject* Scene::Find(std::string_view name_or_path) const {
    const auto slash = name_or_path.find('/');
    if (slash == std::string_view::npos) {
        for (const Transform* root : roots_) {
            if (GameObject* found = FindByName(*root, name_or_path))
                return found;
        }
        return nullptr;
    }
    const std::string_view root_name = name_or_path.substr(0, slash);
    for (const Transform* root : roots_) {
        if (root->gameObject().name() != root_name)
            continue;
        if (Transform* found = root->Find(name_or_path.substr(slash + 1))) {
            return &found->gameObject();
        }
    }
    return nullptr;
}

Runtime& Scene::runtime() const {
    return manager_->runtime_;
}

GameObject& Instantiate(const Template& prefab, Transform& parent) {
    return prefab(parent.gameObject().scene(), &parent);
}

void Scene::SetAlias(std::string alias, GameObject& object) {
    // The alias is copied as a key here and moved on the next line, so the order matters. Setting
    // an alias again replaces both entries.
    alias_lifetimes_[alias] = object.lifetime();
    aliases_[std::move(alias)] = &object;
}

GameObject* Scene::FindAlias(std::string_view alias) const {
    auto found = aliases_.find(alias);
    if (found == aliases_.end())
        return nullptr;
    auto lifetime = alias_lifetimes_.find(alias);
    // SetAlias fills both tables, so this entry exists. The shared lifetime tells whether the
    // object is alive without touching the object, which may have been freed.
    return lifetime->second->alive ? found->second : nullptr;
}

void Scene::AddOperation(std::string name, std::function<void()> run) {
    operations_.emplace(std::move(name), std::move(run));
}

std::vector<std::function<void()>> Scene::FindOperations(std::string_view name) const {
    std::vector<std::function<void()>> found;
    auto [first, last] = operations_.equal_range(name);
    for (auto it = first; it != last; ++it)
        found.push_back(it->second);
    return found;
}

std::vector<std::string> Scene::AliasNames() const {
    std::vector<std::string> names;
    for (const auto& [alias, object] : aliases_)
        names.push_back(alias);
    return names;
}

std::vector<std::string> Scene::OperationNames() const {
    std::vector<std::string> names;
    for (const auto& [name, run] : operations_) {
        // Equal keys are neighbours in the multimap, so comparing with the last name is enough: A,
        // A, B gives A, B.
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    return names;
}

}  // namespace engine

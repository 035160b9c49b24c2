#pragma once
// The common base of everything a scene holds that can die: GameObject and Component.
// Each carries a shared lifetime token; Ref<T> keeps the token, not the object, so a
// handle can tell "destroyed" from "alive" without scanning anything.
//
// Not for: ownership. Objects are owned by the SceneManager (GameObjects) and by their
// GameObject (Components); the token only says whether the object still exists.

#include <memory>
#include <string>

namespace engine {

// Shared by an object and every Ref to it. `alive` turns false when the runtime really
// destroys the object (end of the frame of the Destroy call, or a scene unload).
struct Lifetime {
    bool alive = true;
    std::string name;  // the object's name when it died, for error messages
};

class Object {
  public:
    Object() : lifetime_(std::make_shared<Lifetime>()) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<Lifetime>& lifetime() const { return lifetime_; }

  protected:
    // Called by the runtime once OnDestroy has run; Refs see the object as gone from now on.
    void MarkDead(const std::string& name) {
        lifetime_->name = name;
        lifetime_->alive = false;
    }

  private:
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace engine

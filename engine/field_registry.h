#pragma once
// The names "Class.field" by which tests and scenarios reach what a controller's field holds
// ("AppManager.panel_Loading", "SideMenu.logoutEntry"). Each name is declared once, where the
// field is wired or next to its class (scenes/bind.h), with the field's owner and a reader;
// it is read when asked, so it follows the live field whether the scene builder or the
// controller set it, and a field that holds nothing says so.
//
//   fields.Declare("SideMenu.logoutEntry", menu.lifetime(), [&menu] { return ...; });
//   auto reading = fields.Read("SideMenu.logoutEntry");  // nullopt: no such name
//
// Several live owners of one class (the cells of a list) share a name: the last declared
// answers. Declarations of owners that have died are dropped as new ones come, so the
// registry stays as large as the live scene.
//
// Not for: plain object names (Scene::Find) or operations (Scene::AddOperation).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class GameObject;

enum class FieldState {
    Holds,      // the field holds a live object
    Empty,      // the field has never been set
    Destroyed,  // the field held an object that has been destroyed since
    OwnerGone,  // the controller that had the field has been destroyed
};

struct FieldReading {
    FieldState state = FieldState::Empty;
    GameObject* object = nullptr;  // when Holds
};

class FieldRegistry {
  public:
    // What the field holds now.
    using Reader = std::function<FieldReading()>;

    void Declare(std::string name, std::shared_ptr<Lifetime> owner, Reader read);

    // The field under that name (the last declared live owner, else the last declared one);
    // nullopt when no such name was ever declared.
    std::optional<FieldReading> Read(std::string_view name) const;

    // Every declared name, sorted.
    std::vector<std::string> Names() const;

  private:
    struct Declaration {
        std::shared_ptr<Lifetime> owner;
        Reader read;
    };
    void DropDead();

    std::multimap<std::string, Declaration, std::less<>> declarations_;
    std::size_t declared_since_drop_ = 0;
};

}  // namespace engine

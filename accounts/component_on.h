#pragma once
// The component a scene-object reference carries (the alert panel's Panel_Alert, the drawer's
// SideMenu). A missing object ends the step with MissingReference; an object without the
// component ends it with an error naming both, never a null dereference.

#include <stdexcept>
#include <string>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/type_name.h"

namespace accounts {

template <class T>
T& ComponentOn(const engine::Ref<engine::GameObject>& holder) {
    T* found = holder->GetComponent<T>();
    if (!found) {
        throw std::logic_error("'" + holder->name() + "' carries no " + engine::TypeName<T>());
    }
    return *found;
}

}  // namespace accounts

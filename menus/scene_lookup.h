#pragma once
// RequireComponent: the component a controller expects on a scene object it was given. A
// missing one is scene data gone wrong: it throws, naming the object and the type, so the
// runtime ends that step with one error line.

#include <stdexcept>
#include <string>

#include "engine/game_object.h"
#include "engine/type_name.h"

namespace menus {

template <class T>
T& RequireComponent(const engine::GameObject& object) {
    if (auto* found = object.GetComponent<T>())
        return *found;
    throw std::logic_error("'" + object.name() + "' carries no " + engine::TypeName<T>());
}

}  // namespace menus

#pragma once
// ComponentOn<T>(holder): the controller carried by a scene object a field refers to, e.g. the
// Panel_Alert on panel_Alert. A dead or unset holder throws MissingReference (through the Ref);
// a holder without that component throws MissingComponent naming both, so the step ends with
// one error line at the runtime's failure boundary instead of touching a null pointer.

#include <stdexcept>
#include <string>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/type_name.h"

namespace core {

class MissingComponent : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

template <class T>
T& ComponentOn(const engine::Ref<engine::GameObject>& holder) {
    engine::GameObject& object = *holder;
    if (T* found = object.GetComponent<T>())
        return *found;
    throw MissingComponent("MissingComponent: '" + object.name() + "' has no " +
                           engine::TypeName<T>());
}

}  // namespace core

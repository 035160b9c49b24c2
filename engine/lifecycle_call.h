#pragma once
// Runtime-internal: one lifecycle call of one component inside the failure boundary, with the
// error line naming the component's class: "Exception in AppManager.Update: <what>".

#include <typeinfo>

#include "engine/component.h"
#include "engine/failure_boundary.h"
#include "engine/type_name.h"

namespace engine {

template <class F>
void CallLifecycle(const Component& component, const char* member, F&& call) noexcept {
    try {
        call();
    } catch (...) {
        LogCurrentException(TypeName(typeid(component)), member);
    }
}

}  // namespace engine

#pragma once
// Readable class names for error lines: "AppManager", not "N4core10AppManagerE".
// Namespaces are dropped; readers of the log know our classes by their short names.

#include <string>
#include <typeinfo>

namespace engine {

std::string TypeName(const std::type_info& type);

template <class T>
std::string TypeName() {
    return TypeName(typeid(T));
}

}  // namespace engine

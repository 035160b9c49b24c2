/*
 * Demangles a type's name and cuts the leading namespaces, falling back to the raw name if
 * demangling fails.
 */
#include "engine/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string full = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop namespaces of the outermost name, keep template arguments intact.
    const auto template_open = full.find('<');
    // Searching back from '<' leaves scopes inside the arguments alone: a::Box<b::Item> becomes
    // Box<b::Item>.
    const auto scope = full.rfind("::", template_open);
    if (scope != std::string::npos)
        full.erase(0, scope + 2);
    return full;
}

}  // namespace engine

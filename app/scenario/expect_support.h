#pragma once
// What the expectation entries share: checking an object expectation's form, reading the
// object it names and writing what was found instead.

#include <initializer_list>
#include <string>
#include <vector>

#include "app/scenario/object_lookup.h"
#include "app/scenario/step_check.h"
#include "app/scenario/step_context.h"

namespace app {

inline std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The string under `key` of the expectation.
inline const std::string& Form(const StepContext& context, const char* key) {
    return context.value().at(key).get_ref<const std::string&>();
}

// An object expectation's form: no keys but `keys`, the first of which (the form's own) names
// the object.
void CheckObjectForm(const StepCheck& check, const nlohmann::json& expect,
                     std::initializer_list<const char*> keys);
// Its "equals" is a count (0 or more).
void CheckCountEquals(const StepCheck& check, const nlohmann::json& expect);

// The object under the expectation's key `key`; when there is none the expectation fails
// with the lookup's problem and this returns nullptr.
inline engine::GameObject* ExpectedObject(StepContext& context, const char* key,
                                          const std::string& what) {
    ObjectLookup found = FindObject(context.world.runtime.scenes(), Form(context, key));
    if (!found.object)
        context.Failed(what, found.problem);
    return found.object;
}

// The last few entries of a list, for "found instead".
std::string Recent(const std::vector<std::string>& items, const std::string& none);

}  // namespace app

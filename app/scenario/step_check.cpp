/*
 * Checks the JSON of a step against the shape its kind expects and stops at the first mismatch by
 * throwing a ScenarioError. The checks that take a Presence begin alike: an absent optional key
 * passes, otherwise Required fetches the value or fails, and WrongType reports a value of the
 * wrong type. Compound checks build on the simple ones, so a value is known to be an object or a
 * string before its contents are read.
 */
#include "app/scenario/step_check.h"

#include <algorithm>

#include "app/scenario/colors.h"

namespace app {

using Json = nlohmann::json;

const char* TypeOf(const Json& value) {
    if (value.is_number())
        return "number";
    return value.type_name();
}

void StepCheck::Fail(const std::string& what) const {
    throw ScenarioError(where_ + ": " + what);
}

void StepCheck::WrongType(const std::string& key, const char* wanted, const Json& found) const {
    Fail("\"" + key + "\" must be " + wanted + ", got " + TypeOf(found));
}

// Call Object on a nested value first: items() also walks an array, handing out its indices as
// keys, and the error would then name "0" instead of the wrong type.
void StepCheck::OnlyKeys(const Json& object, std::initializer_list<const char*> allowed,
                         const std::string& where) const {
    for (const auto& [key, value] : object.items()) {
        // The capture is spelled `&key = key` because C++17 does not let a lambda capture a
        // structured binding by its plain name.
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&key = key](const char* name) { return key == name; });
        if (!known)
            Fail("unknown key \"" + key + "\"" + (where.empty() ? "" : " in \"" + where + "\""));
    }
}

// Fail throws, so at() is reached only with the key present. The reference points into `object`
// and lives no longer than it does.
const Json& StepCheck::Required(const Json& object, const std::string& key) const {
    if (!object.is_object() || !object.contains(key))
        Fail("missing key \"" + key + "\"");
    return object.at(key);
}

void StepCheck::String(const Json& object, const std::string& key, const char* wanted,
                       Presence presence) const {
    // Optional excuses only an absent key: one that is present but null goes on and fails the type
    // test.
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    if (!value.is_string())
        WrongType(key, wanted, value);
}

void StepCheck::Number(const Json& object, const std::string& key, Presence presence,
                       Nulls nulls) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    // Null is not a number, so it has to be let through before the type test below.
    if (nulls == Nulls::Allowed && value.is_null())
        return;
    if (!value.is_number())
        WrongType(key, "a number", value);
    if (value.get<double>() < 0.0)
        Fail("\"" + key + "\" must not be negative");
}

void StepCheck::SignedNumber(const Json& object, const std::string& key, Presence presence) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    if (!value.is_number())
        WrongType(key, "a number", value);
}

void StepCheck::Bool(const Json& object, const std::string& key, Presence presence) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    if (!value.is_boolean())
        WrongType(key, "true or false", value);
}

void StepCheck::Object(const Json& object, const std::string& key, Presence presence) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    if (!value.is_object())
        WrongType(key, "an object", value);
}

void StepCheck::StringMap(const Json& object, const std::string& key, Presence presence) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    // Presence is settled above, so the key is there and only its type is left to test.
    Object(object, key);
    for (const auto& [name, value] : object.at(key).items()) {
        if (!value.is_string())
            WrongType(key + "." + name, "a string", value);
    }
}

void StepCheck::OneOf(const Json& object, const std::string& key,
                      std::initializer_list<const char*> values) const {
    String(object, key);
    const std::string given = object.at(key).get<std::string>();
    std::string listed;
    for (const char* value : values) {
        if (given == value)
            return;
        // The names are gathered while comparing, so the list is complete exactly when nothing
        // matched, which is when the error needs it.
        listed += std::string(listed.empty() ? "" : ", ") + value;
    }
    Fail("\"" + key + "\" must be one of " + listed + ", got \"" + given + "\"");
}

void StepCheck::Numbers(const Json& object, const std::string& key, std::size_t count,
                        Presence presence) const {
    if (presence == Presence::Optional && !object.contains(key))
        return;
    const Json& value = Required(object, key);
    const bool numbers =
        value.is_array() && value.size() == count &&
        std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_number(); });
    if (!numbers) {
        static const char* const wanted[] = {"an array of no numbers", "an array of one number",
                                             "an array of two numbers", "an array of three numbers",
                                             "an array of four numbers"};
        // The table is indexed by `count`, 0 to 4: a count of 3 gives "an array of three numbers",
        // while 5 or more takes the general wording. An array of the wrong length ends up here
        // too.
        WrongType(key, count < 5 ? wanted[count] : "an array of numbers", value);
    }
}

void StepCheck::Color(const Json& object, const std::string& key) const {
    const Json& value = Required(object, key);
    if (!ColorFromJson(value))
        WrongType(key, "a colour (\"#RRGGBBAA\", \"#RRGGBB\" or [r, g, b, a] from 0 to 1)", value);
}

}  // namespace app

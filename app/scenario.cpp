/*
 * Reads a scenario from JSON and checks its shape before anything is played. LoadScenario reads
 * the file and passes the text to ParseScenario, which finds the kind of each step by its key,
 * runs the checker registered for that kind and then stores the step's JSON with its number. The
 * checkers look at keys, types and simple ranges; whether an object or a target exists is not
 * asked here. The first problem ends the reading with a ScenarioError, so no partly checked
 * scenario is returned.
 */
#include "app/scenario.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace app {
namespace {

using Json = nlohmann::json;

const char* TypeOf(const Json& value) {
    if (value.is_number())
        return "number";
    return value.type_name();
}

// Checks one step object; every failure names the step and the key.
class StepCheck {
  public:
    StepCheck(const Json& step, int index, std::string kind)
        : step_(step), index_(index), kind_(std::move(kind)) {}

    // Gives messages such as: step 3 ("wait"): "wait" must not be negative. Since it never
    // returns, code after a failed check can rely on what was checked.
    [[noreturn]] void Fail(const std::string& what) const {
        throw ScenarioError("step " + std::to_string(index_) + " (\"" + kind_ + "\"): " + what);
    }
    [[noreturn]] void WrongType(const std::string& key, const char* wanted,
                                const Json& found) const {
        Fail("\"" + key + "\" must be " + wanted + ", got " + TypeOf(found));
    }

    // Only these keys may appear in `object` (named `where` in errors).
    void OnlyKeys(const Json& object, std::initializer_list<const char*> allowed,
                  const std::string& where) const {
        // An empty `where` stands for the step object itself, and the message then leaves out the
        // "in" part.
        for (const auto& [key, value] : object.items()) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&key](const char* name) { return key == name; });
            if (!known)
                Fail("unknown key \"" + key + "\"" +
                     (where.empty() ? "" : " in \"" + where + "\""));
        }
    }
    // The reference points into the scenario's JSON and is valid as long as that document is. The
    // test for an object comes first, so a value of another type is reported as lacking the key.
    const Json& Required(const Json& object, const std::string& key) const {
        if (!object.is_object() || !object.contains(key))
            Fail("missing key \"" + key + "\"");
        return object.at(key);
    }
    // Optional means that the key may be absent. A key that is present with null still fails,
    // because null is not a string; the other checks with this flag treat absence the same way,
    // and only Number can be told to accept null.
    void String(const Json& object, const std::string& key, const char* wanted = "a string",
                bool optional = false) const {
        if (optional && !object.contains(key))
            return;
        const Json& value = Required(object, key);
        if (!value.is_string())
            WrongType(key, wanted, value);
    }
    void Number(const Json& object, const std::string& key, bool optional = false,
                bool nullable = false) const {
        if (optional && !object.contains(key))
            return;
        const Json& value = Required(object, key);
        // Must come before the type check, which would refuse null.
        if (nullable && value.is_null())
            return;
        if (!value.is_number())
            WrongType(key, "a number", value);
        // Zero passes. Values that may be below zero, such as floor positions and coordinates, are
        // therefore checked without this method.
        if (value.get<double>() < 0.0)
            Fail("\"" + key + "\" must not be negative");
    }
    void Bool(const Json& object, const std::string& key, bool optional = false) const {
        if (optional && !object.contains(key))
            return;
        const Json& value = Required(object, key);
        if (!value.is_boolean())
            WrongType(key, "true or false", value);
    }
    void Object(const Json& object, const std::string& key, bool optional = false) const {
        if (optional && !object.contains(key))
            return;
        const Json& value = Required(object, key);
        if (!value.is_object())
            WrongType(key, "an object", value);
    }
    void StringMap(const Json& object, const std::string& key, bool optional = false) const {
        if (optional && !object.contains(key))
            return;
        Object(object, key);
        // The message names the entry by its path: a number under "id" in "data" is reported as
        // "data.id".
        for (const auto& [name, value] : object.at(key).items()) {
            if (!value.is_string())
                WrongType(key + "." + name, "a string", value);
        }
    }
    // The comparison is exact, so "Online" does not match "online". The list for the message is
    // built while searching and is complete by the time the loop ends without a match.
    void OneOf(const Json& object, const std::string& key,
               std::initializer_list<const char*> values) const {
        String(object, key);
        const std::string given = object.at(key).get<std::string>();
        std::string listed;
        for (const char* value : values) {
            if (given == value)
                return;
            listed += std::string(listed.empty() ? "" : ", ") + value;
        }
        Fail("\"" + key + "\" must be one of " + listed + ", got \"" + given + "\"");
    }

    const Json& step() const { return step_; }

  private:
    // A reference, not a copy: the step must outlive the check. ParseScenario makes a new
    // StepCheck for each step inside its loop, while the parsed document is still alive.
    const Json& step_;
    int index_;
    std::string kind_;
};

// A bare list of literals, so that it can stand inside the braces of an initializer list. The
// "target" and "cloud_status" steps share it and accept the same statuses.
#define LUMORA_STATUSES "NO_POSE", "LIMITED", "DETECTED", "TRACKED", "EXTENDED_TRACKED"

// An empty array passes. Each touch needs x, y and a phase; finger and taps may be left out.
void CheckTouches(const StepCheck& check) {
    const Json& touches = check.Required(check.step(), "touches");
    if (!touches.is_array())
        check.WrongType("touches", "an array of touches", touches);
    for (const Json& touch : touches) {
        if (!touch.is_object())
            check.WrongType("touches", "an array of objects", touch);
        check.OnlyKeys(touch, {"finger", "x", "y", "phase", "taps"}, "touches");
        check.Number(touch, "finger", true);
        check.Number(touch, "x");
        check.Number(touch, "y");
        check.OneOf(touch, "phase", {"began", "moved", "stationary", "ended", "canceled"});
        check.Number(touch, "taps", true);
    }
}

void CheckFloor(const StepCheck& check) {
    // Object has to succeed first: it makes sure that "floor" exists and is an object before at()
    // and the key checks use it. An empty object passes, since each of its keys is optional.
    check.Object(check.step(), "floor");
    const Json& floor = check.step().at("floor");
    check.OnlyKeys(floor, {"position", "tap", "miss"}, "floor");
    check.Bool(floor, "tap", true);
    check.Bool(floor, "miss", true);
    if (floor.contains("position")) {
        const Json& position = floor.at("position");
        // The size is compared before the elements are tested, so [0, 1] and [0, 1, "2"] both end
        // in the same message. Components may be negative.
        if (!position.is_array() || position.size() != 3 ||
            !std::all_of(position.begin(), position.end(),
                         [](const Json& v) { return v.is_number(); }))
            check.WrongType("floor.position", "an array of three numbers", position);
    }
}

// Finds which expectation the object holds, then checks the keys that go with it. In {"text":
// "Title", "equals": "Hello"} the form is "text"; "equals" is no expectation kind, so it does not
// count as a second one.
void CheckExpectation(const StepCheck& check) {
    check.Object(check.step(), "expect");
    const Json& expect = check.step().at("expect");
    std::string form;
    // This pass looks for known names only. A stray key beside a valid form is caught by OnlyKeys
    // in the branches below.
    for (const std::string& name : ExpectationKinds()) {
        if (!expect.contains(name))
            continue;
        if (!form.empty())
            check.Fail("one expectation per step: found both \"" + form + "\" and \"" + name +
                       "\"");
        form = name;
    }
    // The names in this message are written out by hand and must be kept in step with
    // ExpectationKinds.
    if (form.empty())
        check.Fail(
            "\"expect\" needs one of active, inactive, text, pref, request, no_request, "
            "log, no_log, opened, browser, scene, trigger, video");
    if (form == "text" || form == "pref") {
        check.OnlyKeys(expect, {form.c_str(), "equals"}, "expect");
        check.String(expect, form);
        const Json& equals = check.Required(expect, "equals");
        const bool integer_allowed = form == "pref";
        // For "pref", 3 and "3" both pass, while 3.5 and true do not; "text" takes strings alone.
        if (!equals.is_string() && !(integer_allowed && equals.is_number_integer()))
            check.WrongType("equals", integer_allowed ? "a string or an integer" : "a string",
                            equals);
    } else if (form == "trigger") {
        check.OnlyKeys(expect, {"trigger", "name"}, "expect");
        check.String(expect, "trigger");
        check.String(expect, "name");
    } else {
        // The remaining forms hold a single string under their own name. A kind newly added to
        // ExpectationKinds lands here unless it gets a branch of its own.
        check.OnlyKeys(expect, {form.c_str()}, "expect");
        check.String(expect, form);
    }
}

using Checker = std::function<void(const StepCheck&)>;

// The table decides what counts as a step: KindOf recognises a kind by its key here, and
// ParseScenario runs the function stored under it. It is built at the first call and shared
// afterwards. A new kind needs an entry here and in StepKinds.
const std::map<std::string, Checker>& Checkers() {
    static const std::map<std::string, Checker> checkers = {
        {"comment", [](const StepCheck& c) { c.String(c.step(), "comment"); }},
        {"snapshot",
         [](const StepCheck& c) { c.String(c.step(), "snapshot", "a string (a name)"); }},
        {"wait", [](const StepCheck& c) { c.Number(c.step(), "wait"); }},
        {"target",
         [](const StepCheck& c) {
             // "target" is the one step with a second key beside its kind, so it checks its own
             // keys; CheckOnlyKindKey leaves it out for that reason.
             c.OnlyKeys(c.step(), {"target", "status"}, "");
             c.String(c.step(), "target", "a string (a target name)");
             c.OneOf(c.step(), "status", {LUMORA_STATUSES});
         }},
        {"cloud",
         [](const StepCheck& c) {
             c.Object(c.step(), "cloud");
             const Json& cloud = c.step().at("cloud");
             c.OnlyKeys(cloud, {"target", "metadata"}, "cloud");
             c.String(cloud, "target");
             // Null is accepted here just like a missing key, so String is called only when there
             // is a value to check.
             if (cloud.contains("metadata") && !cloud.at("metadata").is_null())
                 c.String(cloud, "metadata", "a string or null");
         }},
        {"cloud_status",
         [](const StepCheck& c) { c.OneOf(c.step(), "cloud_status", {LUMORA_STATUSES}); }},
        {"tap", [](const StepCheck& c) { c.String(c.step(), "tap", "a string (an object name)"); }},
        {"type",
         [](const StepCheck& c) {
             c.Object(c.step(), "type");
             c.OnlyKeys(c.step().at("type"), {"field", "text"}, "type");
             c.String(c.step().at("type"), "field", "a string (an object name)");
             c.String(c.step().at("type"), "text");
         }},
        {"orientation",
         [](const StepCheck& c) {
             c.OneOf(c.step(), "orientation",
                     {"Portrait", "PortraitUpsideDown", "LandscapeLeft", "LandscapeRight", "FaceUp",
                      "FaceDown"});
         }},
        {"pause", [](const StepCheck& c) { c.Bool(c.step(), "pause"); }},
        {"focus", [](const StepCheck& c) { c.Bool(c.step(), "focus"); }},
        {"back",
         [](const StepCheck& c) {
             c.Bool(c.step(), "back");
             // Bool has already made sure of the type, so get<bool>() cannot throw. A step
             // {"back": false} is refused, as it would ask for nothing.
             if (!c.step().at("back").get<bool>())
                 c.Fail("\"back\" must be true");
         }},
        {"push_token", [](const StepCheck& c) { c.String(c.step(), "push_token"); }},
        {"push",
         [](const StepCheck& c) {
             c.Object(c.step(), "push");
             const Json& push = c.step().at("push");
             c.OnlyKeys(push, {"title", "body", "data"}, "push");
             c.String(push, "title", "a string", true);
             c.String(push, "body", "a string", true);
             c.StringMap(push, "data", true);
         }},
        {"launch", [](const StepCheck& c) { c.StringMap(c.step(), "launch"); }},
        {"video",
         [](const StepCheck& c) {
             c.Object(c.step(), "video");
             const Json& video = c.step().at("video");
             c.OnlyKeys(video, {"url", "ready_after", "ends_after"}, "video");
             c.String(video, "url");
             c.Number(video, "ready_after", true);
             // The last flag lets "ends_after" be null as well as absent; "ready_after" must be a
             // number when it is given.
             c.Number(video, "ends_after", true, true);
         }},
        {"never_loads",
         [](const StepCheck& c) { c.String(c.step(), "never_loads", "a string (a URL)"); }},
        {"floor", CheckFloor},
        {"touches", CheckTouches},
        {"network",
         [](const StepCheck& c) {
             c.OneOf(c.step(), "network", {"online", "offline", "walled"});
         }},
        {"location",
         [](const StepCheck& c) {
             c.Object(c.step(), "location");
             const Json& location = c.step().at("location");
             c.OnlyKeys(location, {"status", "lat", "long", "after"}, "location");
             c.OneOf(location, "status", {"running", "failed", "initializing"});
             c.Number(location, "after", true);
             // Latitude and longitude can be negative, for example -33.9, which Number would
             // refuse. Both are optional whatever the status is.
             for (const char* key : {"lat", "long"}) {
                 if (location.contains(key) && !location.at(key).is_number())
                     c.WrongType(key, "a number", location.at(key));
             }
         }},
        {"call",
         [](const StepCheck& c) { c.String(c.step(), "call", "a string (\"Class.Operation\")"); }},
        {"expect", CheckExpectation},
    };
    return checkers;
}

// The one step kind among the object's keys.
std::string KindOf(const Json& step, int index) {
    std::string kind;
    // Json keeps the keys of an object sorted, so messages follow the alphabet and not the file:
    // {"wait": 1, "tap": "Menu"} reports both "tap" and "wait".
    for (const auto& [key, value] : step.items()) {
        // Unknown keys are passed over here. If a kind is found, OnlyKeys reports them later; if
        // none is found, they are listed in the message below.
        if (!Checkers().count(key))
            continue;
        if (!kind.empty())
            throw ScenarioError("step " + std::to_string(index) +
                                ": one step per object, found both \"" + kind + "\" and \"" + key +
                                "\"");
        kind = key;
    }
    if (kind.empty()) {
        std::string keys;
        for (const auto& [key, value] : step.items())
            keys += std::string(keys.empty() ? "" : ", ") + "\"" + key + "\"";
        throw ScenarioError("step " + std::to_string(index) +
                            ": unknown step (keys: " + (keys.empty() ? "none" : keys) + ")");
    }
    return kind;
}

void CheckOnlyKindKey(const StepCheck& check, const std::string& kind) {
    // Steps other than "target" hold one key: the kind itself.
    if (kind != "target")
        check.OnlyKeys(check.step(), {kind.c_str()}, "");
}

}  // namespace

// Must hold the same names as Checkers, which is what parsing goes by: a name added only here is
// still refused as an unknown step.
const std::vector<std::string>& StepKinds() {
    static const std::vector<std::string> kinds = {
        "wait",        "target", "cloud",       "cloud_status", "tap",        "type",
        "orientation", "pause",  "focus",       "back",         "push_token", "push",
        "launch",      "video",  "never_loads", "floor",        "touches",    "network",
        "location",    "call",   "expect",      "snapshot",     "comment"};
    return kinds;
}

// CheckExpectation searches by this list, so a name added here is accepted in scenarios at once.
// The order decides which two names are reported when a step holds several.
const std::vector<std::string>& ExpectationKinds() {
    static const std::vector<std::string> kinds = {
        "active", "inactive", "text",    "pref",  "request", "no_request", "log",
        "no_log", "opened",   "browser", "scene", "trigger", "video"};
    return kinds;
}

// The name passed in is a fallback that the document's own "name" replaces. Unknown top-level keys
// are refused, so a misspelt "setings" is an error instead of being silently ignored.
Scenario ParseScenario(std::string_view text, std::string name) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw ScenarioError(std::string("not valid JSON: ") + error.what());
    }
    if (!json.is_object())
        throw ScenarioError(std::string("a scenario is a JSON object, got ") + TypeOf(json));
    for (const auto& [key, value] : json.items()) {
        if (key != "name" && key != "settings" && key != "steps")
            throw ScenarioError("unknown key \"" + key +
                                "\" (a scenario has name, settings, steps)");
    }
    Scenario scenario;
    scenario.name = std::move(name);
    // The test with contains() also matters for the access that follows: operator[] on a Json that
    // is not const would insert a null entry for a missing key.
    if (json.contains("name")) {
        if (!json["name"].is_string())
            throw ScenarioError(std::string("\"name\" must be a string, got ") +
                                TypeOf(json["name"]));
        scenario.name = json["name"].get<std::string>();
    }
    if (json.contains("settings")) {
        if (!json["settings"].is_object())
            throw ScenarioError(std::string("\"settings\" must be an object, got ") +
                                TypeOf(json["settings"]));
        // The settings are taken over whole; apart from being an object, nothing about them is
        // checked here.
        scenario.settings = json["settings"];
    }
    // "steps" is the one required key. An empty array is accepted and gives a scenario without
    // steps.
    if (!json.contains("steps") || !json["steps"].is_array())
        throw ScenarioError("\"steps\" must be an array of step objects");
    int index = 0;
    for (const Json& step : json["steps"]) {
        // Steps are numbered from 1, in messages as well as in the stored steps.
        ++index;
        if (!step.is_object())
            throw ScenarioError("step " + std::to_string(index) + ": a step is an object, got " +
                                TypeOf(step));
        std::string kind = KindOf(step, index);
        StepCheck check(step, index, kind);
        CheckOnlyKindKey(check, kind);
        // at() cannot fail, since KindOf returns only names that it found in this same table.
        Checkers().at(kind)(check);
        // The kind is moved from last, after the table lookup has used it; the check above holds
        // its own copy.
        scenario.steps.push_back({index, std::move(kind), step});
    }
    return scenario;
}

Scenario LoadScenario(const std::filesystem::path& file) {
    // Binary mode hands the bytes to the parser as they are in the file, without newline
    // translation.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScenarioError("cannot read scenario " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    try {
        // The file name without its extension becomes the fallback name: "demo/login.json" is
        // called "login" unless the document names itself.
        return ParseScenario(text.str(), file.stem().string());
    } catch (const ScenarioError& error) {
        // Puts the file name before the message and keeps the exception type, so a caller handles
        // unreadable files and bad content in one place, with messages such as: login.json:
        // "steps" must be an array of step objects.
        throw ScenarioError(file.filename().string() + ": " + error.what());
    }
}

}  // namespace app

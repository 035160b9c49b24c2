/*
 * Reads a scenario from JSON into a tree of checked steps. LoadScenario reads the file, tests its
 * syntax, has ParseScenario build the result and then resolves camera sources against the file's
 * folder. ParseSteps matches each step object with its kind in the vocabulary, runs that kind's
 * check and calls itself for nested steps. Problems are thrown as ScenarioError, so the first one
 * ends the reading, and LoadScenario puts the file's name in front of those from parsing.
 */
#include "app/scenario/scenario.h"

#include "platform/json_syntax.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/scenario/step_check.h"
#include "app/scenario/vocabulary.h"

namespace app {
namespace {

using Json = nlohmann::json;

std::string Where(const std::string& number, const std::string& kind) {
    return "step " + number + " (\"" + kind + "\")";
}

// The one step kind among the object's keys.
const StepKind& KindOf(const Json& step, const std::string& number) {
    const StepKind* kind = nullptr;
    for (const auto& [key, value] : step.items()) {
        const StepKind* found = FindStep(key);
        // Unknown keys are passed over here and left to CheckOnlyKeys, which needs the kind to
        // know which sibling keys it allows.
        if (!found)
            continue;
        if (kind)
            throw ScenarioError("step " + number + ": one step per object, found both \"" +
                                kind->name + "\" and \"" + key + "\"");
        kind = found;
    }
    if (!kind) {
        std::string keys;
        for (const auto& [key, value] : step.items())
            keys += std::string(keys.empty() ? "" : ", ") + "\"" + key + "\"";
        throw ScenarioError("step " + number +
                            ": unknown step (keys: " + (keys.empty() ? "none" : keys) + ")");
    }
    return *kind;
}

void CheckOnlyKeys(const StepCheck& check, const StepKind& kind) {
    for (const auto& [key, value] : check.step().items()) {
        // The init-capture makes a reference to the structured binding, which lambdas could not
        // capture directly before C++20. `key` is a std::string, so == compares the text and not
        // the pointers.
        const bool sibling = std::any_of(kind.sibling_keys.begin(), kind.sibling_keys.end(),
                                         [&key = key](const char* name) { return key == name; });
        if (key != kind.name && !sibling)
            check.Fail("unknown key \"" + key + "\"");
    }
}

// `outer_index` is 0 at the top level, where a step's index is its own position. Nested steps keep
// the index of their outermost step: the second step inside the third has number "3.2" and index
// 3, and the first inside that has "3.2.1" and still index 3.
std::vector<ScenarioStep> ParseSteps(const Json& steps, int outer_index,
                                     const std::string& prefix) {
    std::vector<ScenarioStep> parsed;
    int position = 0;
    for (const Json& step : steps) {
        ++position;
        const std::string number = prefix + std::to_string(position);
        if (!step.is_object())
            throw ScenarioError("step " + number + ": a step is an object, got " + TypeOf(step));
        const StepKind& kind = KindOf(step, number);
        const StepCheck check(step, Where(number, kind.name));
        // Stray keys are refused before the kind's own check, and checks such as CheckPress count
        // on that order.
        CheckOnlyKeys(check, kind);
        kind.check(check);
        ScenarioStep entry{outer_index ? outer_index : position, number, kind.name, step, {}};
        // The nested steps are parsed from the original `step`; `entry.body` is a copy, so erasing
        // the key there leaves the input as it was.
        if (step.contains("steps")) {
            entry.steps = ParseSteps(step.at("steps"), entry.index, number + ".");
            entry.body.erase("steps");  // kept once, parsed
        }
        parsed.push_back(std::move(entry));
    }
    return parsed;
}

}  // namespace

Scenario ParseScenario(std::string_view text, std::string name) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::exception&) {  // malformed, or a number too large to hold
        // JsonSyntaxProblem returns an optional, and value_or keeps the message from failing when
        // it finds nothing to report.
        throw ScenarioError("not valid JSON: " + platform::JsonSyntaxProblem(text).value_or(""));
    }
    if (!json.is_object())
        throw ScenarioError(std::string("a scenario is a JSON object, got ") + TypeOf(json));
    // A misspelt key such as "setting" is reported instead of being silently ignored.
    for (const auto& [key, value] : json.items()) {
        if (key != "name" && key != "settings" && key != "steps")
            throw ScenarioError("unknown key \"" + key +
                                "\" (a scenario has name, settings, steps)");
    }
    Scenario scenario;
    // The caller's name is the default; a "name" in the JSON replaces it.
    scenario.name = std::move(name);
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
        scenario.settings = json["settings"];
    }
    // "steps" is the one required key. An empty array is accepted and gives a scenario without
    // steps.
    if (!json.contains("steps") || !json["steps"].is_array())
        throw ScenarioError("\"steps\" must be an array of step objects");
    scenario.steps = ParseSteps(json["steps"], 0, "");
    return scenario;
}

std::string ReadScenarioFile(const std::filesystem::path& file) {
    std::error_code error;
    // With an error_code, status() does not throw; a path that is not there comes back as a status
    // for which exists() is false.
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        throw ScenarioError("no scenario file " + file.string());
    // Asked before opening, because on some systems a folder can be opened as a stream and fails
    // only when read.
    if (std::filesystem::is_directory(status))
        throw ScenarioError(file.string() +
                            " is a folder, not a scenario file (lumora demo --scenarios DIR "
                            "plays a folder)");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScenarioError("cannot read scenario " + file.string() + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw ScenarioError("cannot read scenario " + file.string());
    return text.str();
}

namespace {

// Makes relative camera paths relative to the scenario's folder, nested steps included. It expects
// parsed steps, since it reads "camera" and "source" without testing them.
void SourcesFromFolder(std::vector<ScenarioStep>& steps, const std::filesystem::path& folder) {
    for (ScenarioStep& step : steps) {
        SourcesFromFolder(step.steps, folder);
        if (step.kind != "camera")
            continue;
        nlohmann::json& source = step.body["camera"]["source"];
        // A copy, so the second round of the loop still tests the original text after `source` has
        // been rewritten.
        const std::string text = source.get<std::string>();
        for (const std::string_view kind : {"file:", "folder:"}) {
            if (text.starts_with(kind)) {
                // With the folder "demo", "file:img/a.png" becomes "file:demo/img/a.png" and
                // "folder:../x" becomes "folder:x". Absolute paths, empty paths and sources with
                // another prefix stay as they are.
                const std::filesystem::path path(text.substr(kind.size()));
                if (path.is_relative() && !path.empty())
                    source = std::string(kind) + (folder / path).lexically_normal().string();
            }
        }
    }
}

}  // namespace

Scenario LoadScenario(const std::filesystem::path& file) {
    const std::string text = ReadScenarioFile(file);
    // Thrown outside the try block, so the file's name is not put in front twice.
    if (auto problem = platform::JsonSyntaxProblem(text))
        throw ScenarioError(file.filename().string() + ":" + *problem);
    try {
        // The file's stem is the default name: "demo/tap.json" gives "tap".
        Scenario scenario = ParseScenario(text, file.stem().string());
        SourcesFromFolder(scenario.steps, file.parent_path());
        return scenario;
    } catch (const ScenarioError& error) {
        throw ScenarioError(file.filename().string() + ": " + error.what());
    }
}

}  // namespace app

#pragma once
// A scenario: what a reader does to the phone, step by step, and what they expect to see.
// Read from a JSON file: {"settings": {...overrides...}, "steps": [{...}, ...]}. Each step is
// one object whose keys name its kind ({"wait": 2}, {"target": "page1", "status": "TRACKED"},
// {"expect": {"active": "panel_Loading"}}); docs/scenarios.md lists the whole vocabulary.
//
// Parsing checks every step's shape before anything runs, so a typo never runs half a
// scenario: an unknown step, an unknown key or a value of the wrong type is a ScenarioError
// naming the step (counted from 1) and the key, e.g.
//   step 3 ("tap"): "tap" must be a string (an object name), got number
//
// Not for: running steps (app/scenario_runner.h does that).

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class ScenarioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ScenarioStep {
    int index = 0;          // 1-based position in "steps"
    std::string kind{};     // "wait", "target", "expect", ... (the step's leading key)
    nlohmann::json body{};  // the whole step object, already checked
};

struct Scenario {
    std::string name{};  // file stem, or the "name" key
    nlohmann::json settings = nlohmann::json::object();
    std::vector<ScenarioStep> steps{};
};

// Throws ScenarioError (also for malformed JSON, with the parser's position).
Scenario ParseScenario(std::string_view text, std::string name = "scenario");
Scenario LoadScenario(const std::filesystem::path& file);

// The step kinds in the order docs/scenarios.md lists them.
const std::vector<std::string>& StepKinds();
// The forms of {"expect": {...}}: "active", "inactive", "text", "pref", ...
const std::vector<std::string>& ExpectationKinds();

}  // namespace app

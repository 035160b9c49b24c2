#pragma once
// A scenario: what a reader does to the phone, step by step, and what they expect to see.
// Read from a JSON file: {"settings": {...overrides...}, "steps": [{...}, ...]}. Each step is
// one object whose keys name its kind ({"wait": 2}, {"target": "page1", "status": "TRACKED"},
// {"expect": {"active": "panel_Loading"}}); the vocabulary is app/scenario/vocabulary.h.
//
// Parsing checks every step's shape before anything runs, so a typo never runs half a
// scenario: an unknown step, an unknown key or a value of the wrong type is a ScenarioError
// naming the step (counted from 1) and the key, e.g.
//   step 3 ("tap"): "tap" must be a string (an object name), got number
//
// Not for: running steps (app/scenario/scenario_runner.h does that).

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
    int index = 0;          // 1-based position in "steps" (of the outermost step)
    std::string number{};   // "3", or "3.2" for the second step inside step 3 (a repeat)
    std::string kind{};     // "wait", "target", "expect", ... (the step's leading key)
    nlohmann::json body{};  // the whole step object, already checked (without inner steps)
    std::vector<ScenarioStep> steps{};  // the steps a "repeat" plays
};

struct Scenario {
    std::string name{};  // file stem, or the "name" key
    nlohmann::json settings = nlohmann::json::object();
    std::vector<ScenarioStep> steps{};
};

// Throws ScenarioError (also for malformed JSON, with the parser's position).
Scenario ParseScenario(std::string_view text, std::string name = "scenario");
// A scenario file; a camera step's relative "file:" or "folder:" path is read from the
// scenario file's folder (a feed installed beside the scenarios), not the working directory.
Scenario LoadScenario(const std::filesystem::path& file);

// A scenario file as text; a folder, a missing or unreadable file is a ScenarioError saying so.
std::string ReadScenarioFile(const std::filesystem::path& file);

}  // namespace app

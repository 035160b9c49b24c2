#pragma once
// What one step of a scenario works with: the running app, the runner (for the steps that run
// frames or other steps), the recorder, the step itself and the run's tally. Steps report through
// it: Passed / Failed for expectations, Error for a step that could not be done (no such object),
// Unsupported for a step the simulated phone cannot play yet. Each adds one transcript event.

#include <string>

#include "app/app_world.h"
#include "app/scenario/scenario.h"
#include "app/scenario/transcript_recorder.h"

namespace app {

class ScenarioRunner;

struct RunResult {
    int steps = 0;
    int expectations = 0;
    int failed = 0;               // expectations that did not hold
    int errors = 0;               // steps that could not be done
    int unsupported = 0;          // steps the simulated phone cannot play yet
    std::string first_problem{};  // the first failed expectation or step error, as written
    bool Passed() const { return failed == 0 && errors == 0 && unsupported == 0; }
};

struct StepContext {
    AppWorld& world;
    ScenarioRunner& runner;
    TranscriptRecorder& recorder;
    const ScenarioStep& step;
    RunResult& result;

    const nlohmann::json& body() const { return step.body; }
    const nlohmann::json& value() const { return step.body.at(step.kind); }
    std::string Where() const { return "step " + step.number + " (" + step.kind + ")"; }

    void Note(std::string text) { recorder.Add("step", Where() + ": " + text, Fields()); }
    void Passed(const std::string& what) {
        ++result.expectations;
        recorder.Add("expect", "ok: " + what, Fields({{"ok", true}}));
    }
    void Failed(const std::string& what, const std::string& found) {
        ++result.expectations;
        ++result.failed;
        Problem("FAILED " + Where() + ": " + what + "; found " + found);
        recorder.Add("expect", "FAILED " + Where() + ": " + what + "; found " + found,
                     Fields({{"ok", false}, {"found", found}}));
    }
    void Error(const std::string& what) {
        ++result.errors;
        Problem(Where() + ": " + what);
        recorder.Add("error", Where() + ": " + what, Fields());
    }
    void Unsupported(const std::string& what) {
        ++result.unsupported;
        Problem(Where() + ": unsupported: " + what);
        recorder.Add("unsupported", Where() + ": " + what, Fields());
    }

  private:
    void Problem(const std::string& text) {
        if (result.first_problem.empty())
            result.first_problem = RedactForTranscript(text);
    }
    nlohmann::json Fields(nlohmann::json extra = nlohmann::json::object()) const {
        extra["step"] = step.index;
        return extra;
    }
};

}  // namespace app

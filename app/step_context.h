#pragma once
// What one step of a scenario works with: the running app, the recorder, the step itself
// and the run's tally. Steps report through it: Passed / Failed for
// expectations, Error for a step that could not be done (no such object), Unsupported for a
// step the simulated phone cannot play yet. Each adds one transcript event.

#include <string>

#include "app/app_world.h"
#include "app/scenario.h"
#include "app/transcript_recorder.h"

namespace app {

struct RunResult {
    int steps = 0;
    int expectations = 0;
    int failed = 0;       // expectations that did not hold
    int errors = 0;       // steps that could not be done
    int unsupported = 0;  // steps the simulated phone cannot play yet
    bool Passed() const { return failed == 0 && errors == 0 && unsupported == 0; }
};

struct StepContext {
    AppWorld& world;
    TranscriptRecorder& recorder;
    const ScenarioStep& step;
    RunResult& result;

    const nlohmann::json& body() const { return step.body; }
    const nlohmann::json& value() const { return step.body.at(step.kind); }
    std::string Where() const {
        return "step " + std::to_string(step.index) + " (" + step.kind + ")";
    }

    void Note(std::string text) { recorder.Add("step", Where() + ": " + text, Fields()); }
    void Passed(const std::string& what) {
        ++result.expectations;
        recorder.Add("expect", "ok: " + what, Fields({{"ok", true}}));
    }
    void Failed(const std::string& what, const std::string& found) {
        ++result.expectations;
        ++result.failed;
        recorder.Add("expect", "FAILED " + Where() + ": " + what + "; found " + found,
                     Fields({{"ok", false}, {"found", found}}));
    }
    void Error(const std::string& what) {
        ++result.errors;
        recorder.Add("error", Where() + ": " + what, Fields());
    }
    void Unsupported(const std::string& what) {
        ++result.unsupported;
        recorder.Add("unsupported", Where() + ": " + what, Fields());
    }

  private:
    nlohmann::json Fields(nlohmann::json extra = nlohmann::json::object()) const {
        extra["step"] = step.index;
        return extra;
    }
};

// One function per step kind; RunStep picks it by the step's kind.
void RunDeviceStep(StepContext& context);  // every kind but "wait" and "expect"
void RunExpectation(StepContext& context);

}  // namespace app

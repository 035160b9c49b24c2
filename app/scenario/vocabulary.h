#pragma once
// The scenario vocabulary in one table: every step kind and every form of {"expect": ...},
// each with its shape check (run by the parser before anything plays), its action (run by
// the runner), whether it is device set-up, and the rows docs/scenarios.md shows for it.
// The parser, the runner and the documentation all read this table, so they cannot drift:
// a test compares docs/scenarios.md with StepTable() and ExpectationTable().
//
// Adding a step kind: one entry in the part of the table where it belongs (reader actions
// app/scenario/reader_steps.cpp, the phone's services app/scenario/device_steps.cpp, the tracker
// app/scenario/tracker_steps.cpp, expectations app/expect_*.cpp), then paste the printed table
// (`lumora vocabulary`) into docs/scenarios.md.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/scenario/step_check.h"
#include "app/scenario/step_context.h"

namespace app {

// Device set-up prepares the phone before the app starts; the first other step starts it.
enum class StepRole { DeviceSetUp, AppRunning };

struct DocRow {
    std::string form;     // `{"wait": 2.5}`, as the table shows it
    std::string meaning;  // what happens / when it holds
};

struct StepKind {
    std::string name;  // the step's leading key
    StepRole role;
    void (*check)(const StepCheck& check);  // throws ScenarioError
    void (*run)(StepContext& context);
    std::vector<DocRow> docs;
    // Keys the step object may hold beside its kind ("status" of "target").
    std::vector<const char*> sibling_keys{};
};

struct ExpectationKind {
    std::string name;  // the form's leading key inside "expect"
    void (*check)(const StepCheck& check, const nlohmann::json& expect);
    void (*run)(StepContext& context);
    std::vector<DocRow> docs;
};

const std::vector<StepKind>& Steps();
const std::vector<ExpectationKind>& Expectations();
// nullptr when there is no such kind.
const StepKind* FindStep(std::string_view name);
const ExpectationKind* FindExpectation(std::string_view name);

// The two Markdown tables of docs/scenarios.md.
std::string StepTable();
std::string ExpectationTable();

// The parts of the table, in the order the documentation lists them.
std::vector<StepKind> RunnerSteps();   // wait, comment, repeat (app/scenario/vocabulary.cpp)
std::vector<StepKind> TrackerSteps();  // app/scenario/tracker_steps.cpp
std::vector<StepKind> ReaderSteps();   // app/scenario/reader_steps.cpp
std::vector<StepKind> DeviceSteps();   // app/scenario/device_steps.cpp
std::vector<ExpectationKind> ObjectExpectations();  // app/scenario/expect_objects.cpp
std::vector<ExpectationKind> LookExpectations();    // app/scenario/expect_looks.cpp
std::vector<ExpectationKind> RecordExpectations();  // app/scenario/expect_records.cpp

// Shared by the entries: the tracker statuses a step may name.
#define LUMORA_STATUSES "NO_POSE", "LIMITED", "DETECTED", "TRACKED", "EXTENDED_TRACKED"

}  // namespace app

/*
 * Gathers the parts of the scenario vocabulary into two tables, one of steps and one of
 * expectations, and defines the runner's own steps. Each table is built once, on first use, and
 * the lookups, the expectation check and run, and the printed documentation all walk that same
 * copy. A step's check has to come before its run, since the actions here read their values
 * without testing them again. "expect" adds a second level: its check and its run find the
 * matching form and pass the work on to it.
 */
#include "app/scenario/vocabulary.h"

#include <algorithm>

#include "app/scenario/scenario_runner.h"

namespace app {
namespace {

using Json = nlohmann::json;

// The error text in CheckRepeat spells this limit out, so the two change together.
constexpr std::size_t kMostRepeats = 1000000;

void CheckExpect(const StepCheck& c) {
    c.Object(c.step(), "expect");
    const Json& expect = c.step().at("expect");
    const ExpectationKind* form = nullptr;
    for (const ExpectationKind& kind : Expectations()) {
        if (!expect.contains(kind.name))
            continue;
        // The loop goes on after a match just for this: a step with two forms is refused instead
        // of silently running the first.
        if (form)
            c.Fail("one expectation per step: found both \"" + form->name + "\" and \"" +
                   kind.name + "\"");
        form = &kind;
    }
    // The call through `form` below relies on Fail not returning, as `form` is still null here.
    if (!form) {
        std::string names;
        for (const ExpectationKind& kind : Expectations())
            names += (names.empty() ? "" : ", ") + kind.name;
        c.Fail("\"expect\" needs one of " + names);
    }
    form->check(c, expect);
}

// CheckExpect lets through exactly one form, so the first match is the only one and table order
// does not matter. The picture comes after the form has run, whether or not the expectation held.
void RunExpect(StepContext& context) {
    for (const ExpectationKind& kind : Expectations()) {
        if (context.value().contains(kind.name)) {
            kind.run(context);
            context.runner.TakePicture(context.step);
            return;
        }
    }
}

void CheckRepeat(const StepCheck& c) {
    const Json& times = c.Required(c.step(), "repeat");
    // The JSON parser stores whole numbers from 0 up as unsigned, so -1, 2.0 and "3" fail the
    // first test and get() sees only a value it can read. 0 and 1000000 pass, 1000001 does not.
    if (!times.is_number_unsigned() || times.get<std::size_t>() > kMostRepeats)
        c.WrongType("repeat", "a count from 0 to 1000000", times);
    if (!c.step().contains("steps") || !c.step().at("steps").is_array())
        c.Fail("\"steps\" must be an array of step objects");
    // The steps inside are checked by the parser, each named "step N.M".
}

// Cells are not escaped: a bare "|" in the form or the meaning would start another column.
std::string Row(const DocRow& row) {
    return "| " + row.form + " | " + row.meaning + " |\n";
}

template <class Kind>
std::string Table(const char* heading, const std::vector<Kind>& kinds) {
    std::string table = std::string("| ") + heading + " |\n|---|---|\n";
    for (const Kind& kind : kinds) {
        for (const DocRow& row : kind.docs)
            table += Row(row);
    }
    return table;
}

}  // namespace

// StepKind holds plain function pointers, so the lambdas cannot capture: an entry has no state and
// works through its context alone. "comment" has the set-up role, so it can stand before the app
// starts without starting it.
std::vector<StepKind> RunnerSteps() {
    return {
        {"wait",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.Number(c.step(), "wait"); },
         [](StepContext& context) { context.runner.AdvanceTime(context.value().get<double>()); },
         {{R"(`{"wait": 2.5}`)", "runs the frames of the next 2.5 s of virtual time"}}},
        {"comment",
         StepRole::DeviceSetUp,
         [](const StepCheck& c) { c.String(c.step(), "comment"); },
         [](StepContext& context) { context.Note(context.value().get<std::string>()); },
         {{R"(`{"comment": "text"}`)", "writes the text into the transcript"}}},
        {"snapshot",
         StepRole::AppRunning,
         [](const StepCheck& c) { c.String(c.step(), "snapshot", "a string (a name)"); },
         [](StepContext& context) { context.runner.TakePicture(context.step); },
         {{R"(`{"snapshot": "main menu"}`)",
           "with `--frames DIR`, a picture of the screen as it is now (nothing otherwise; no "
           "virtual time, nothing in the transcript)"}}},
        {"repeat",
         StepRole::AppRunning,
         CheckRepeat,
         [](StepContext& context) {
             context.runner.Repeat(context.step, context.value().get<std::size_t>());
         },
         {{R"(`{"repeat": N, "steps": [...]}`)",
           "plays the steps N times; they are named `step 4.2` (the second inside step 4) and "
           "their expectations count every time"}},
         {"steps"}},
        {"expect",
         StepRole::AppRunning,
         CheckExpect,
         RunExpect,
         {{R"(`{"expect": {...}}`)", "checks what the reader or the server would see (below)"}}},
    };
}

const std::vector<StepKind>& Steps() {
    // A part must not call Steps() while building its list, since re-entering the initialisation
    // of a local static is undefined. The finished table never changes, which keeps the pointers
    // FindStep returns valid.
    static const std::vector<StepKind> steps = [] {
        std::vector<StepKind> all;
        for (auto part : {RunnerSteps, ReaderSteps, TrackerSteps, DeviceSteps}) {
            auto kinds = part();
            all.insert(all.end(), kinds.begin(), kinds.end());
        }
        return all;
    }();
    return steps;
}

const std::vector<ExpectationKind>& Expectations() {
    static const std::vector<ExpectationKind> expectations = [] {
        std::vector<ExpectationKind> all;
        for (auto part : {ObjectExpectations, LookExpectations, RecordExpectations}) {
            auto kinds = part();
            all.insert(all.end(), kinds.begin(), kinds.end());
        }
        return all;
    }();
    return expectations;
}

// The match is exact and case-sensitive; were a name listed twice, the earlier entry would win.
const StepKind* FindStep(std::string_view name) {
    const auto& steps = Steps();
    auto found = std::find_if(steps.begin(), steps.end(),
                              [name](const StepKind& kind) { return kind.name == name; });
    return found == steps.end() ? nullptr : &*found;
}

const ExpectationKind* FindExpectation(std::string_view name) {
    const auto& kinds = Expectations();
    auto found = std::find_if(kinds.begin(), kinds.end(),
                              [name](const ExpectationKind& kind) { return kind.name == name; });
    return found == kinds.end() ? nullptr : &*found;
}

std::string StepTable() {
    return Table("Step | What happens", Steps());
}

std::string ExpectationTable() {
    return Table("Expectation | Holds when", Expectations());
}

}  // namespace app

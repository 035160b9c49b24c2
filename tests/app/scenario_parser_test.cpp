// The scenario parser: every step kind of the vocabulary is accepted in its documented shape,
// and bad input is refused before anything runs, with an error naming the step and the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "app/scenario/scenario.h"
#include "app/scenario/vocabulary.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

// Checks the scenario parser from both sides: one large scenario with every kind of step must be
// accepted, and a table of broken ones must each be refused with a telling message. The vocabulary
// that lists step kinds and expectations drives the completeness checks here and the comparison
// with the docs further down, so a new kind without an example or a table row fails. The first
// tests parse text in memory; the last ones go through files and check what the error says about
// the path and the place in the text.
TEST(ScenarioParser, AcceptsEveryStepKindOfTheVocabulary) {
    // Kinds appear more than once where they have several forms, such as metadata that is text or
    // null. The order matters in two places: the checks below expect the third entry to be a
    // target and the last to be an expectation.
    const char* steps[] = {
        R"({"comment": "start"})",
        R"({"wait": 1.5})",
        R"({"target": "page1", "status": "TRACKED"})",
        R"({"cloud": {"target": "c1", "metadata": "{\"id\":1}"}})",
        R"({"cloud": {"target": "c2", "metadata": null}})",
        R"({"cloud_status": "EXTENDED_TRACKED"})",
        R"({"tap": "AppManager.btnClose"})",
        R"({"type": {"field": "Panel_Login.email", "text": "a@b.c"}})",
        R"({"orientation": "LandscapeLeft"})",
        R"({"pause": true})",
        R"({"focus": false})",
        R"({"back": true})",
        R"({"push_token": "tok-1234"})",
        R"({"push": {"title": "T", "body": "B", "data": {"k": "v"}}})",
        R"({"launch": {"notification": "1"}})",
        R"({"video": {"url": "https://h/v.mp4", "ready_after": 0.2, "ends_after": 3}})",
        R"({"video": {"url": "https://h/w.mp4", "ends_after": null}})",
        R"({"never_loads": "https://h/broken.mp4"})",
        R"({"floor": {"position": [0, 0, 1], "tap": true}})",
        R"({"floor": {"tap": true, "miss": true}})",
        R"({"touches": [{"finger": 0, "x": 10, "y": 20, "phase": "began"}]})",
        R"({"network": "walled"})",
        R"({"location": {"status": "running", "lat": 1.5, "long": -2, "after": 1}})",
        R"({"call": "VideoPlayManager.BtnUnload"})",
        R"({"snapshot": "main menu"})",
        R"({"floor": {"lost": true}})",
        R"({"camera": {"source": "file:clip.mp4", "fps": 30, "loop": false}})",
        R"({"camera": {"source": ""}})",
        R"({"browser_close": true})",
        R"({"social_profile": {"name": "Ann Lee", "email": null}})",
        R"({"location": {"status": "stopped"}})",
        R"({"device": {"plane_tracking": false}})",
        R"({"repeat": 2, "steps": [{"wait": 1}, {"expect": {"count": "row", "equals": 0}}]})",
        R"({"expect": {"position": "a", "equals": [0, 1, -2], "within": 0.1}})",
        R"({"expect": {"local_position": "a", "equals": [0, 1, 2]}})",
        R"({"expect": {"rotation": "a", "equals": [90, 0, 0]}})",
        R"({"expect": {"scale": "a", "equals": [1, 1, 1]}})",
        R"({"expect": {"size": "a", "equals": [100, 50]}})",
        R"({"expect": {"anchored_position": "a", "equals": [0, -120]}})",
        R"({"expect": {"color": "a", "equals": "#FF8800FF", "part": "normal"}})",
        R"({"expect": {"color": "a", "equals": [1, 0.5, 0, 1]}})",
        R"({"expect": {"interactable": "a", "equals": false}})",
        R"({"expect": {"material": "a", "shader": "ChromaKey", "property": "_CKCol", "equals": "#00FF00"}})",
        R"({"expect": {"fill": "a", "equals": 0.5}})",
        R"({"expect": {"vertices": "a", "equals": 42}})",
        R"({"expect": {"count": "NotificationUnit", "equals": 0}})",
        R"({"expect": {"active": "panel_Loading"}})",
        R"({"expect": {"inactive": "panel_Loading"}})",
        R"({"expect": {"text": "Panel_Alert.description", "equals": "Hi"}})",
        R"({"expect": {"pref": "SESSIONID", "equals": "x"}})",
        R"({"expect": {"pref": "first_run", "equals": 1}})",
        R"({"expect": {"request": "https://h/AppAPIV6.17/"}})",
        R"({"expect": {"no_request": "https://h/x"}})",
        R"({"expect": {"log": "OnTrackingFound"}})",
        R"({"expect": {"no_log": "password"}})",
        R"({"expect": {"opened": "mailto:"}})",
        R"({"expect": {"browser": "https://h/page"}})",
        R"({"expect": {"scene": "GroundPlane"}})",
        R"({"expect": {"trigger": "Footer_Alert", "name": "show"}})",
        R"({"expect": {"video": "Load {{content_server}}Video/a.mp4"}})",
    };
    std::string joined;
    // The comma goes before each step except the first, since JSON allows none after the last.
    for (const char* step : steps)
        joined += std::string(joined.empty() ? "" : ",") + step;
    const Scenario scenario = ParseScenario(
        R"({"name": "all", "settings": {"platform": "ios"}, "steps": [)" + joined + "]}");
    // Steps nested in the repeat do not count here, so the number matches the list above. It must
    // hold before steps are read by position.
    ASSERT_EQ(scenario.steps.size(), std::size(steps));
    EXPECT_EQ(scenario.name, "all");
    EXPECT_EQ(scenario.settings.at("platform"), "ios");
    EXPECT_EQ(scenario.steps[2].kind, "target");
    // The index counts from one, as the error messages do, so the step at position 2 has index 3.
    EXPECT_EQ(scenario.steps[2].index, 3);
    EXPECT_EQ(scenario.steps.back().kind, "expect");
    // Every kind and expectation form the docs list is used above.
    for (const ExpectationKind& form : Expectations()) {
        bool used = false;
        // The kind is tested first because at() throws on a body without an "expect" key.
        for (const auto& step : scenario.steps)
            used = used || (step.kind == "expect" && step.body.at("expect").contains(form.name));
        EXPECT_TRUE(used) << form.name;
    }
    for (const StepKind& kind : Steps()) {
        bool used = false;
        for (const auto& step : scenario.steps)
            used = used || step.kind == kind.name;
        EXPECT_TRUE(used) << kind.name;
    }
    // The list above holds one repeat step, so the search finds it and its result can be
    // dereferenced.
    const ScenarioStep& repeat =
        *std::find_if(scenario.steps.begin(), scenario.steps.end(),
                      [](const auto& step) { return step.kind == "repeat"; });
    ASSERT_EQ(repeat.steps.size(), 2u);
    // A nested step is numbered by its parent and its own place, counted from one. The repeat is
    // the 33rd step, so its second inner step is "33.2".
    EXPECT_EQ(repeat.steps[1].number, repeat.number + ".2");
    // The inner steps are moved out into the step's own list, so the body does not carry them a
    // second time.
    EXPECT_FALSE(repeat.body.contains("steps"));
}

// Plain pointers are enough because they point at string literals, which live as long as the
// program; the test parameters are kept until the tests run.
struct BadCase {
    const char* text;
    const char* message;  // a fragment the error must hold
};

// GoogleTest finds this by the type of its argument and prints the scenario text for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const BadCase& bad, std::ostream* out) {
    *out << bad.text;
}

// Empty on purpose: it gives the parameterised test its name and its parameter type.
class ScenarioParserRefuses : public testing::TestWithParam<BadCase> {};

// Looks for a fragment, so a row can pin down the part that matters without repeating the whole
// message. An exception of another type is not caught here and fails the test as well.
TEST_P(ScenarioParserRefuses, WithAnErrorNamingStepAndKey) {
    try {
        ParseScenario(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const ScenarioError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Each row breaks one rule. Two known kinds in one object give "one step per object", while a
// known kind with a stray key gives "unknown key". The row with a bad tap inside a repeat expects
// "step 1.2", so the error points at the inner step. Test names may not contain JSON punctuation,
// so cases are named by position: a row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    BadInput, ScenarioParserRefuses,
    testing::Values(
        BadCase{"{", "not valid JSON"}, BadCase{"[]", "a scenario is a JSON object"},
        BadCase{R"({"steps": {}})", "\"steps\" must be an array"},
        BadCase{R"({"steps": [], "extra": 1})", "unknown key \"extra\""},
        BadCase{R"({"settings": [], "steps": []})", "\"settings\" must be an object"},
        BadCase{R"({"steps": [{"wait": 1}, {"jump": 2}]})",
                "step 2: unknown step (keys: \"jump\")"},
        BadCase{R"({"steps": [{}]})", "step 1: unknown step (keys: none)"},
        BadCase{R"({"steps": [3]})", "step 1: a step is an object, got number"},
        BadCase{R"({"steps": [{"wait": 1, "tap": "x"}]})", "one step per object"},
        BadCase{R"({"steps": [{"wait": "soon"}]})",
                "step 1 (\"wait\"): \"wait\" must be a number, got string"},
        BadCase{R"({"steps": [{"wait": -1}]})", "\"wait\" must not be negative"},
        BadCase{R"({"steps": [{"tap": 4}]})",
                "step 1 (\"tap\"): \"tap\" must be a string (an object name), got number"},
        BadCase{R"({"steps": [{"target": "p", "status": "FOUND"}]})",
                "\"status\" must be one of NO_POSE"},
        BadCase{R"({"steps": [{"target": "p"}]})", "missing key \"status\""},
        BadCase{R"({"steps": [{"type": {"field": "f"}}]})",
                "step 1 (\"type\"): missing key \"text\""},
        BadCase{R"({"steps": [{"type": {"field": "f", "text": "t", "x": 1}}]})",
                "unknown key \"x\" in \"type\""},
        BadCase{R"({"steps": [{"pause": "yes"}]})", "\"pause\" must be true or false"},
        BadCase{R"({"steps": [{"back": false}]})", "\"back\" must be true"},
        BadCase{R"({"steps": [{"push": {"data": {"k": 1}}}]})", "\"data.k\" must be a string"},
        BadCase{R"({"steps": [{"floor": {"position": [1, 2]}}]})",
                "\"position\" must be an array of three numbers"},
        BadCase{R"({"steps": [{"touches": [{"x": 1, "y": 2}]}]})", "missing key \"phase\""},
        BadCase{R"({"steps": [{"network": "wifi"}]})",
                "\"network\" must be one of online, offline, walled"},
        BadCase{R"({"steps": [{"location": {"status": "running", "lat": "n"}}]})",
                "\"lat\" must be a number"},
        BadCase{R"({"steps": [{"tap": "x", "extra": 1}]})",
                "step 1 (\"tap\"): unknown key \"extra\""},
        BadCase{R"({"steps": [{"expect": {}}]})", "\"expect\" needs one of"},
        BadCase{R"({"steps": [{"expect": {"active": "a", "inactive": "b"}}]})",
                "one expectation per step"},
        BadCase{R"({"steps": [{"expect": {"text": "a"}}]})", "missing key \"equals\""},
        BadCase{R"({"steps": [{"expect": {"text": "a", "equals": 3}}]})",
                "\"equals\" must be a string, got number"},
        BadCase{R"({"steps": [{"expect": {"pref": "k", "equals": true}}]})",
                "\"equals\" must be a string or an integer"},
        BadCase{R"({"steps": [{"expect": {"trigger": "a"}}]})", "missing key \"name\""},
        BadCase{R"({"steps": [{"expect": {"log": "a", "equals": "b"}}]})",
                "unknown key \"equals\" in \"expect\""},
        BadCase{R"({"steps": [{"repeat": 2, "steps": [{"wait": 1}, {"tap": 3}]}]})",
                "step 1.2 (\"tap\"): \"tap\" must be a string"},
        BadCase{R"({"steps": [{"repeat": -1, "steps": []}]})", "\"repeat\" must be a count"},
        BadCase{R"({"steps": [{"expect": {"position": "a", "equals": [1, 2]}}]})",
                "\"equals\" must be an array of three numbers"},
        BadCase{R"({"steps": [{"expect": {"color": "a", "equals": "#12"}}]})",
                "\"equals\" must be a colour"},
        BadCase{R"({"steps": [{"expect": {"count": "a", "equals": -1}}]})",
                "\"equals\" must be a count"},
        BadCase{R"({"steps": [{"expect": {"material": "a", "equals": 1}}]})",
                "\"equals\" needs a \"property\""},
        BadCase{R"({"steps": [{"floor": {"lost": true, "tap": true}}]})", "\"lost\" stands alone"},
        BadCase{R"({"steps": [{"social_profile": {"login": "maybe"}}]})",
                "\"login\" must be one of granted, cancelled"}),
    [](const testing::TestParamInfo<BadCase>& bad) { return "case" + std::to_string(bad.index); });

// The tables of docs/scenarios.md are the vocabulary's own: a new step kind or expectation
// shows there, word for word, or this fails with the table to paste.
TEST(ScenarioVocabulary, DocsShowTheTablesTheParserAndRunnerUse) {
    // If the file cannot be opened, docs stays empty and the searches below find no table in it.
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/docs/scenarios.md");
    std::stringstream docs;
    docs << in.rdbuf();
    // The table is searched as one piece of text, so even a changed space or line break in the
    // docs counts as a difference.
    EXPECT_NE(docs.str().find(StepTable()), std::string::npos) << StepTable();
    EXPECT_NE(docs.str().find(ExpectationTable()), std::string::npos) << ExpectationTable();
}

TEST(ScenarioParser, SaysWhenTheScenarioIsAFolderOrMissing) {
    try {
        // The source directory certainly exists, which makes this the folder case and not the
        // missing file case.
        LoadScenario(LUMORA_SOURCE_DIR);
        FAIL();
    } catch (const ScenarioError& error) {
        EXPECT_NE(std::string(error.what()).find("is a folder, not a scenario file"),
                  std::string::npos)
            << error.what();
    }
}

TEST(ScenarioParser, NamesTheFileWhenLoading) {
    try {
        LoadScenario("/nonexistent/x.json");
        FAIL();
    } catch (const ScenarioError& error) {
        // The full path is expected in the message, so the reader can see which file was looked
        // for.
        EXPECT_NE(std::string(error.what()).find("/nonexistent/x.json"), std::string::npos);
    }
}

// A file that is not JSON is named with the line and column where it stops being JSON, and the
// message carries none of its bytes (a binary file would put them on the terminal).
TEST(ScenarioParser, AFileThatIsNotJsonGivesItsLineAndColumnAndNothingBinary) {
    // The text is kept as bytes and may hold sequences that are not valid UTF-8.
    struct Case {
        std::string text;
        std::string first_part;
    };
    const Case cases[] = {
        {"\xFF\xD8\xFF\xE0 not a scenario", "bad.json:1:1: syntax error while parsing value"},
        {"{\n  \"steps\": [\n    {\"wait\": 1},\n    {\"wait\" 2}\n",
         "bad.json:4:13: syntax error while parsing object separator - unexpected number literal; "
         "expected ':'"},
        {"{\"steps\": [{\"wait\": 1e99999}]}", "bad.json:1:21: a number too large to read"},
        {"{\"steps\": [{\"tap\": \"caf\xC3\xA9\xFF\"}]}",
         "bad.json:1:26: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // it is loaded. Opening it again empties the file of the case before.
        std::ofstream(dir.Path() / "bad.json", std::ios::binary) << c.text;
        try {
            LoadScenario(dir.Path() / "bad.json");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ScenarioError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match at the start alone, so the message
            // must begin with the file's name, without its folder.
            EXPECT_EQ(message.rfind(c.first_part, 0), 0u) << message;
            // The JSON library's own messages quote the input after "last read", so that part must
            // not get through.
            EXPECT_EQ(message.find("last read"), std::string::npos) << message;
            // Allows printable ASCII and nothing else, which rules out line breaks too. Bytes from
            // 0x80 up fail in either case: as negative values where char is signed, and as too
            // large where it is not.
            EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](char ch) {
                return ch >= 0x20 && ch < 0x7F;
            })) << message;
        }
    }
}

}  // namespace
}  // namespace app

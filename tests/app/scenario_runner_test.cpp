// The runner on the simulated phone: each step kind reaches its service, expectations report
// what they found, and the transcript shows what the reader and the server would see, on
// the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scenario/scenario_runner.h"
#include "engine/animator.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "scenes/bind.h"
#include "tests/support/world.h"

namespace app {
namespace {

// Records what the app side of the phone heard, frame by frame.
class Listener : public engine::Component {
  public:
    // Each frame that reports Escape as going down adds an entry, so one press must leave exactly
    // one. touches keeps the last non-zero count, as the frames after the touch would otherwise
    // set it back to zero.
    void Update() override {
        if (runtime().input().GetKeyDown(engine::KeyCode::Escape))
            back_frames.push_back(runtime().time().FrameCount());
        if (runtime().input().TouchCount() > 0)
            touches = runtime().input().TouchCount();
    }
    std::vector<std::int64_t> back_frames;
    int touches = 0;
};

// Builds a small panel with a title, an input field, an animator and a close button, so steps can
// be checked against objects the test knows. The component pointers are borrowed from the scene
// and stay usable only as long as the panel does.
class ScenarioRunnerTest : public testing::Test {
  protected:
    ScenarioRunnerTest() {
        world.Start();
        engine::Scene& scene = world.runtime().scenes().ActiveScene();
        engine::GameObject& panel = scene.CreateGameObject("panel_Example");
        // The panel can now be named two ways in a step, by its object name panel_Example or as
        // Example.panel; the tests use both.
        scene.SetAlias("Example.panel", panel);
        title = &scene.CreateGameObject("txtExampleTitle", &panel.transform())
                     .AddComponent<engine::ui::Text>();
        field = &scene.CreateGameObject("inputExampleEmail", &panel.transform())
                     .AddComponent<engine::ui::InputField>();
        animator = &panel.AddComponent<engine::Animator>();
        listener = &panel.AddComponent<Listener>();
        engine::GameObject& close = scene.CreateGameObject("btnExampleClose", &panel.transform());
        // One binding serves both routes: a tap on the button and a call of Example.BtnClose run
        // this same handler, so doing each once makes closes 2.
        scenes::BindClick(close, "Example.BtnClose", [this] {
            ++closes;
            title->SetText("closed");
        });
        // Has no button, so a tap finds it but has nothing to press.
        scene.CreateGameObject("plainObject");
    }

    // Makes the runner on first use and returns the same one afterwards. The request tests call it
    // before they use the web directly, so the runner is already there when the traffic it should
    // write down occurs.
    ScenarioRunner& Runner() {
        if (!runner)
            runner = std::make_unique<ScenarioRunner>(*world.app, nullptr, transcript);
        return *runner;
    }
    RunResult Play(const std::string& steps) {
        return Runner().Run(ParseScenario(R"({"name": "t", "steps": [)" + steps + "]}"));
    }
    std::string Text() const { return transcript.Render(TranscriptFormat::Text); }

    // The runner is declared last and so destroyed first, before the app and transcript it refers
    // to.
    test_support::World world;
    Transcript transcript;
    engine::ui::Text* title = nullptr;
    engine::ui::InputField* field = nullptr;
    engine::Animator* animator = nullptr;
    Listener* listener = nullptr;
    int closes = 0;
    std::unique_ptr<ScenarioRunner> runner;
};

TEST_F(ScenarioRunnerTest, TapTypeAndCallReachTheControlsAndTheTranscriptShowsThem) {
    const RunResult result = Play(R"(
        {"tap": "btnExampleClose"},
        {"call": "Example.BtnClose"},
        {"type": {"field": "inputExampleEmail", "text": "reader@lumora.example"}},
        {"expect": {"text": "txtExampleTitle", "equals": "closed"}},
        {"expect": {"text": "inputExampleEmail", "equals": "reader@lumora.example"}},
        {"expect": {"active": "Example.panel"}})");
    EXPECT_TRUE(result.Passed()) << Text();
    EXPECT_EQ(closes, 2);
    EXPECT_NE(Text().find("text      txtExampleTitle = \"closed\""), std::string::npos) << Text();
    EXPECT_NE(Text().find("text      inputExampleEmail = \"reader@lumora.example\""),
              std::string::npos);
}

TEST_F(ScenarioRunnerTest, FailedExpectationsSayWhatWasFoundAndTheRunGoesOn) {
    title->SetText("Hello");
    const RunResult result = Play(R"(
        {"expect": {"text": "txtExampleTitle", "equals": "Bye"}},
        {"expect": {"inactive": "Example.panel"}},
        {"expect": {"active": "Nobody.field"}},
        {"expect": {"scene": "GroundPlane"}},
        {"expect": {"pref": "missing_key", "equals": 1}},
        {"expect": {"request": "https://nowhere/"}},
        {"expect": {"trigger": "panel_Example", "name": "open"}},
        {"expect": {"scene": "Main"}})");
    // Seven misses of different kinds, an unknown object among them, all count as failed
    // expectations. The last step holds, which shows the run did not stop at the first miss.
    EXPECT_EQ(result.expectations, 8);
    EXPECT_EQ(result.failed, 7);
    const std::string text = Text();
    EXPECT_NE(text.find("FAILED step 1 (expect): txtExampleTitle says \"Bye\"; found \"Hello\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Example.panel hidden; found shown"), std::string::npos);
    EXPECT_NE(text.find("found no object 'Nobody.field' in the loaded scenes"), std::string::npos);
    EXPECT_NE(text.find("scene GroundPlane loaded; found \"Main\""), std::string::npos);
    EXPECT_NE(text.find("stored missing_key = 1; found no such key"), std::string::npos);
    EXPECT_NE(text.find("ok: scene Main loaded"), std::string::npos);
}

TEST_F(ScenarioRunnerTest, StepsThatCannotBeDoneAreErrorsNotCrashes) {
    const RunResult result = Play(R"(
        {"tap": "nothing_here"},
        {"tap": "plainObject"},
        {"type": {"field": "txtExampleTitle", "text": "x"}},
        {"target": "unknown_page", "status": "TRACKED"},
        {"cloud_status": "TRACKED"},
        {"call": "Nobody.Operation"})");
    // Steps 1, 3, 4, 5 and 6 are errors. Step 3 names an object that exists but carries a text
    // instead of an input field.
    EXPECT_EQ(result.errors, 5) << Text();
    EXPECT_EQ(result.unsupported, 1);  // a tap on an object without a button
    EXPECT_FALSE(result.Passed());
    EXPECT_NE(Text().find("step 4 (target): the tracker has no target 'unknown_page'"),
              std::string::npos);
}

TEST_F(ScenarioRunnerTest, ObjectsMadeFromOneTemplateAreNamedByTheirPlace) {
    engine::Scene& scene = world.runtime().scenes().ActiveScene();
    std::vector<int> taps;
    for (int cell = 1; cell <= 2; ++cell) {
        // cell is captured by value, so each handler keeps its own number, while taps is shared by
        // reference and shows the order of the taps.
        scenes::BindClick(scene.CreateGameObject("prfbCell"), "Cell.OnClick",
                          [&taps, cell] { taps.push_back(cell); });
    }
    const RunResult result = Play(R"(
        {"tap": "prfbCell#2"},
        {"tap": "prfbCell#1"},
        {"tap": "prfbCell"},
        {"tap": "prfbCell#3"},
        {"tap": "prfbCell#0"})");
    // Numbers count from 1 in creation order: #2 then #1 gives 2, 1. The bare name is ambiguous
    // with two cells, #3 is past the end and #0 before the start, so these three tap nothing.
    EXPECT_EQ(taps, (std::vector<int>{2, 1}));
    EXPECT_EQ(result.errors, 3) << Text();
    EXPECT_NE(Text().find("2 objects named 'prfbCell'; name it as \"Class.field\" or "
                          "\"prfbCell#N\" (the N-th)"),
              std::string::npos)
        << Text();
    EXPECT_NE(Text().find("no object 'prfbCell' number 3 (there are 2)"), std::string::npos);
}

TEST_F(ScenarioRunnerTest, DeviceStepsReachTheSimulatedServices) {
    auto& device = world.device();
    // The tracker sees nothing unless it runs with the camera on.
    device.tracker.InitializeRuntime();
    device.tracker.EnableCamera();
    device.tracker.StartCloudRecognition();
    // The target has to be known to the tracker before a step names it; an unknown name is an
    // error.
    device.tracker.AddTarget({.name = "page1"});
    std::vector<std::string> statuses;
    // The listener handles stay in locals until the test ends, since the events come while Play is
    // running.
    const auto status_listener =
        device.tracker.SubscribeStatus("page1", [&statuses](const platform::TargetStatusChange& c) {
            statuses.push_back(platform::ToString(c.current));
        });
    std::vector<std::string> tokens;
    const auto token_listener = device.push.TokenReceived().Add(
        [&tokens](const std::string&, const std::string& token) { tokens.push_back(token); });
    std::vector<std::string> titles;
    const auto message_listener =
        device.push.MessageReceived().Add([&titles](const platform::PushMessage& message) {
            // A message may come without a notification, so the title is read only when there is
            // one; a dash would mark its absence.
            titles.push_back(message.notification ? message.notification->title : "-");
        });
    std::vector<std::string> clouds;
    const auto cloud_listener =
        device.tracker.CloudResult().Add([&clouds](const platform::CloudSearchResult& result) {
            clouds.push_back(result.target_name + "/" + result.metadata.value_or("none"));
        });
    const RunResult result = Play(R"(
        {"target": "page1", "status": "TRACKED"},
        {"target": "page1", "status": "NO_POSE"},
        {"cloud": {"target": "c1", "metadata": "m"}},
        {"push_token": "token-abcdef"},
        {"push": {"title": "Hello", "data": {"k": "v"}}},
        {"orientation": "LandscapeRight"},
        {"launch": {"notification": "7"}},
        {"network": "offline"},
        {"location": {"status": "running", "lat": 1.5, "long": 2.5}},
        {"touches": [{"x": 5, "y": 6, "phase": "began"}]},
        {"back": true},
        {"wait": 0.1})");
    EXPECT_TRUE(result.Passed()) << Text();
    EXPECT_EQ(statuses, (std::vector<std::string>{"TRACKED", "NO_POSE"}));
    EXPECT_EQ(clouds, std::vector<std::string>{"c1/m"});
    EXPECT_EQ(tokens, std::vector<std::string>{"token-abcdef"});
    EXPECT_EQ(titles, std::vector<std::string>{"Hello"});
    EXPECT_EQ(device.device.orientation, engine::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(world.runtime().input().deviceOrientation(),
              engine::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(device.device.launch_extras.at("notification"), "7");
    device.location.Start();
    EXPECT_EQ(device.location.Status(), platform::LocationStatus::Running);
    EXPECT_FLOAT_EQ(device.location.LastReading().latitude, 1.5f);
    // The probe and the frame come before the reading so that the status reflects the offline
    // network.
    device.reachability.ProbeNow();
    world.Frame();
    EXPECT_EQ(device.reachability.Status(), platform::ReachabilityStatus::NotReachable);
    EXPECT_EQ(listener->touches, 1);
    ASSERT_EQ(listener->back_frames.size(), 1u);  // down for exactly one frame
}

TEST_F(ScenarioRunnerTest, WaitsRunOnTheVirtualClockAndVideoScriptsFollowIt) {
    auto& video = world.device().video;
    int ready = 0;
    int ended = 0;
    const auto ready_listener = video.Ready().Add([&ready] { ++ready; });
    const auto end_listener = video.Ended().Add([&ended] { ++ended; });
    const double start = world.runtime().time().Now();
    // The app loads and plays a scripted video; a second URL never loads.
    Play(R"({"video": {"url": "https://h/a.mp4", "ready_after": 0.5, "ends_after": 2}},
            {"never_loads": "https://h/b.mp4"})");
    ScenarioRunner& clock = Runner();
    video.Load("https://h/a.mp4");
    video.Play();
    // Ready is due at 0.5 and the end 2 seconds after that, at 2.5. The clock stands at 0.45,
    // 0.55, 2.45 and 2.65 in turn, so each event is checked shortly before and shortly after.
    clock.AdvanceTime(0.45);
    EXPECT_EQ(ready, 0);
    clock.AdvanceTime(0.1);
    EXPECT_EQ(ready, 1);
    clock.AdvanceTime(1.9);
    EXPECT_EQ(ended, 0);
    clock.AdvanceTime(0.2);
    EXPECT_EQ(ended, 1);
    video.Load("https://h/b.mp4");
    clock.AdvanceTime(10);
    EXPECT_EQ(ready, 1);
    // 0.45 + 0.1 + 1.9 + 0.2 + 10 = 12.65, with a sixtieth of a second allowed. The start was read
    // before Play, so steps without a wait must not use up time.
    EXPECT_NEAR(world.runtime().time().Now() - start, 12.65, 1.0 / 60.0);
    EXPECT_NE(Text().find("video     Load https://h/a.mp4"), std::string::npos) << Text();
}

TEST_F(ScenarioRunnerTest, RequestsRepliesPrefsAndTriggersAreInTheTranscript) {
    world.web().Route("https://h/api/userLogin", {.status = 200, .body = "{}"});
    Runner();
    // The form is written with @ encoded as %40, but the password's value is replaced before it
    // reaches the transcript.
    world.web().PostForm("https://h/api/userLogin", {{"email", "a@b.c"}, {"password", "hunter22"}});
    world.prefs().SetString("SESSIONID", "0123456789abcdef");
    animator->SetTrigger("open");
    const RunResult result = Play(R"(
        {"wait": 0.05},
        {"expect": {"request": "https://h/api/userLogin"}},
        {"expect": {"trigger": "Example.panel", "name": "open"}},
        {"expect": {"pref": "SESSIONID", "equals": "0123456789abcdef"}})");
    EXPECT_TRUE(result.Passed()) << Text();
    const std::string text = Text();
    EXPECT_NE(
        text.find("reply     200 POST https://h/api/userLogin email=a%40b.c&password=<redacted>"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("hunter22"), std::string::npos);
    // The pref expectation compares the full session value, yet a passing check must not print it.
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos);
    // Secrets are held outside the fixture, so they are cleared here for later tests. The checks
    // above are EXPECT, which does not return early, so this line is reached after a failed check
    // too.
    engine::ClearSecrets();
}

TEST_F(ScenarioRunnerTest, StepStringsReadTheSettingsByName) {
    const std::string root = world.app->settings.content_server;
    Runner();
    world.web().Route(root + "Video/a.mp4", {.status = 200});
    world.web().Get(root + "Video/a.mp4");
    EXPECT_TRUE(Play(R"({"expect": {"request": "{{content_server}}Video/a.mp4"}})").Passed())
        << Text();
    // The name in braces is replaced before the comparison, and the transcript shows the full
    // address. Both sides join root and path directly, with no slash added.
    EXPECT_NE(Text().find("ok: a request to " + root + "Video/a.mp4"), std::string::npos);
}

}  // namespace
}  // namespace app

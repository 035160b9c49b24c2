// What the runner reaches of the app: "Class.field" names that follow the live field, names
// that match nothing with the nearest ones, the look expectations with their tolerances,
// floor hits inside the frame, the in-app browser as the reader sees and closes it, the
// social network's answers, repeated steps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scenario/scenario_runner.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "scenes/bind.h"
#include "tests/support/world.h"

namespace app {
namespace {

// A controller that fills one of its fields itself, later, as the side menu does.
class LateFiller : public engine::Component {
  public:
    engine::Ref<engine::GameObject> entry;
};

// Hears the floor's automatic hits and the frames they come in.
class FloorListener : public engine::Component {
  public:
    void Start() override {
        hits_ = Service<platform::ArGroundPlane>().AutomaticHit().Add(
            [this](const platform::HitResult&) {
                // The count is read inside the handler, so the stamp is the frame that delivers
                // the hit, not the one in which the floor step was played.
                hit_frames.push_back(runtime().time().FrameCount());
            });
    }
    std::vector<std::int64_t> hit_frames;

  private:
    engine::Subscription hits_;
};

// Each test gets its own world, builds objects straight into the active scene, plays steps against
// them and reads the transcript. The runner is made on the first Play and kept, so later plays add
// to one transcript and Says also finds what earlier plays wrote.
class ScenarioReachTest : public testing::Test {
  protected:
    ScenarioReachTest() { world.Start(); }
    engine::Scene& Scene() { return world.runtime().scenes().ActiveScene(); }
    // Takes the steps as the inside of a JSON array, comma-separated and without the brackets, and
    // wraps them in a scenario named t.
    RunResult Play(const std::string& steps) {
        if (!runner)
            runner = std::make_unique<ScenarioRunner>(*world.app, nullptr, transcript);
        return runner->Run(ParseScenario(R"({"name": "t", "steps": [)" + steps + "]}"));
    }
    std::string Text() const { return transcript.Render(TranscriptFormat::Text); }
    bool Says(const std::string& fragment) const {
        return Text().find(fragment) != std::string::npos;
    }

    // Members are destroyed in reverse order, so the runner goes first, while the app and the
    // transcript it was built on still exist. Keep it declared last.
    test_support::World world;
    Transcript transcript;
    std::unique_ptr<ScenarioRunner> runner;
};

TEST_F(ScenarioReachTest, ClassFieldReadsTheLiveFieldWhoeverSetIt) {
    engine::GameObject& owner = Scene().CreateGameObject("filler");
    auto& filler = owner.AddComponent<LateFiller>();
    // Declared while entry is still empty: the name is bound to the field itself, and each
    // expectation below reads whatever the field holds at that moment.
    scenes::DeclareField(Scene(), filler.entry, "LateFiller.entry");
    EXPECT_FALSE(Play(R"({"expect": {"active": "LateFiller.entry"}})").Passed());
    EXPECT_TRUE(Says("LateFiller.entry is empty (not built yet)")) << Text();

    filler.entry = Scene().CreateGameObject("entry#built");
    EXPECT_TRUE(Play(R"({"expect": {"active": "LateFiller.entry"}})").Passed()) << Text();
    engine::GameObject& second = Scene().CreateGameObject("entry#rebuilt");
    // Hidden on purpose: the first object stays shown, so only a look-up that reaches the second
    // one can satisfy the inactive expectation.
    second.SetActive(false);
    filler.entry = second;  // the controller replaced it: the name follows
    EXPECT_TRUE(Play(R"({"expect": {"inactive": "LateFiller.entry"}})").Passed()) << Text();
    engine::Destroy(second);
    // Run a frame so the destruction has taken effect before the name is read. The message must
    // then differ from the one for a field never filled.
    world.Frame();
    EXPECT_FALSE(Play(R"({"expect": {"inactive": "LateFiller.entry"}})").Passed());
    EXPECT_TRUE(Says("LateFiller.entry is empty (its object has been destroyed)")) << Text();

    // The field lives inside this controller, so after the next frame neither filler nor owner may
    // be used; the name has to report the lost controller instead.
    engine::Destroy(owner);
    world.Frame();
    EXPECT_FALSE(Play(R"({"expect": {"inactive": "LateFiller.entry"}})").Passed());
    EXPECT_TRUE(Says("LateFiller.entry: its controller has been destroyed")) << Text();
}

TEST_F(ScenarioReachTest, TheSideMenuEntriesItBuildsItselfAreNamedAndSayWhenNotBuilt) {
    Play(R"({"expect": {"active": "SideMenu.logoutEntry"}})");
    EXPECT_TRUE(Says("SideMenu.logoutEntry is empty (not built yet)")) << Text();
    EXPECT_FALSE(Says("no object 'SideMenu.logoutEntry'"));
}

TEST_F(ScenarioReachTest, ANameThatMatchesNothingGetsTheNearestNames) {
    const RunResult result = Play(R"(
        {"tap": "panel_Loadng"},
        {"expect": {"active": "AppManager.panel_loadin"}},
        {"call": "AppManager.BtnClse"},
        {"tap": "zzzzzzzz"})");
    // Two taps and the call are errors; the second step is an expectation, so its unknown name
    // counts as a failed expectation and not among the three.
    EXPECT_EQ(result.errors, 3);
    EXPECT_TRUE(Says("no object 'panel_Loadng' in the loaded scenes; did you mean panel_Loading"))
        << Text();
    EXPECT_TRUE(Says("did you mean AppManager.panel_Loading")) << Text();
    // The line break right after scenes is part of the check: it shows that no suggestion follows
    // when no name is close enough.
    EXPECT_TRUE(Says("no object 'zzzzzzzz' in the loaded scenes\n")) << Text();
}

TEST_F(ScenarioReachTest, LookExpectationsCompareWithinTheirTolerances) {
    engine::GameObject& parent = Scene().CreateGameObject("lookParent");
    // Parent and child offsets differ, so world and local readings can be told apart: [1, 0, 0]
    // plus [0, 2, -3] gives [1, 2, -3], while the local position stays [0, 2, -3].
    parent.transform().SetLocalPosition({1.0f, 0.0f, 0.0f});
    engine::GameObject& look = Scene().CreateGameObject("look", &parent.transform());
    look.transform().SetLocalPosition({0.0f, 2.0f, -3.0f});
    // Angles must match by whole turns: the steps ask for 360 where 0 is set and 270 where -90 is
    // set, since -90 + 360 = 270.
    look.transform().SetLocalEulerAngles({90.0f, 0.0f, -90.0f});
    look.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    auto& rect = look.AddComponent<engine::ui::RectTransform>();
    rect.sizeDelta = {320.0f, 180.0f};
    rect.anchoredPosition = {0.0f, -120.0f};
    auto& image = look.AddComponent<engine::ui::Image>();
    // Alpha 0.5 is compared with hex 80, which is 128 / 255 = 0.50196, so the colour comparison
    // has to allow a gap of about 0.002.
    image.color = {1.0f, 0.0f, 0.0f, 0.5f};
    image.fillAmount = 0.25f;
    auto& button = look.AddComponent<engine::ui::Button>();
    button.interactable = false;
    button.colors.normalColor = {0.0f, 1.0f, 0.0f, 1.0f};
    auto& renderer = look.AddComponent<engine::Renderer>();
    renderer.material.shader = "ChromaKey";
    renderer.material.SetFloat("_Range", 0.2f);
    renderer.material.SetColor("_CKCol", {0.0f, 1.0f, 0.0f, 1.0f});
    look.AddComponent<engine::MeshFilter>().mesh.vertices.resize(42);
    // The first fifteen expectations hold and the last six miss. With the default 0.001, 2.0004
    // against 2 passes and 2.01 does not; 2.1 misses even with 0.05 allowed.
    const RunResult result = Play(R"(
        {"expect": {"position": "look", "equals": [1, 2, -3]}},
        {"expect": {"local_position": "look", "equals": [0, 2.0004, -3]}},
        {"expect": {"rotation": "look", "equals": [90, 360, 270]}},
        {"expect": {"scale": "look", "equals": [0.5, 0.5, 0.5]}},
        {"expect": {"size": "look", "equals": [320, 180]}},
        {"expect": {"anchored_position": "look", "equals": [0, -120]}},
        {"expect": {"color": "look", "equals": "#FF000080"}},
        {"expect": {"color": "look", "part": "normal", "equals": [0, 1, 0, 1]}},
        {"expect": {"interactable": "look", "equals": false}},
        {"expect": {"material": "look", "shader": "ChromaKey", "property": "_Range", "equals": 0.2}},
        {"expect": {"material": "look", "property": "_CKCol", "equals": "#00FF00"}},
        {"expect": {"fill": "look", "equals": 0.25}},
        {"expect": {"vertices": "look", "equals": 42}},
        {"expect": {"count": "look", "equals": 1}},
        {"expect": {"count": "nothing_like_it", "equals": 0}},
        {"expect": {"position": "look", "equals": [1, 2.1, -3], "within": 0.05}},
        {"expect": {"local_position": "look", "equals": [0, 2.01, -3]}},
        {"expect": {"color": "look", "part": "text", "equals": "#000000"}},
        {"expect": {"material": "look", "property": "_HueRange", "equals": 0.1}},
        {"expect": {"size": "lookParent", "equals": [1, 1]}},
        {"expect": {"fill": "look", "equals": 0.5}})");
    EXPECT_EQ(result.expectations, 21);
    EXPECT_EQ(result.failed, 6) << Text();
    EXPECT_TRUE(Says("look position [1, 2.1, -3] within 0.05; found [1, 2, -3]"));
    EXPECT_TRUE(Says("look local_position [0, 2.01, -3] within 0.001; found [0, 2, -3]"));
    EXPECT_TRUE(Says("found no text colour on 'look'"));
    EXPECT_TRUE(Says("with _HueRange = 0.1; found _HueRange = no property _HueRange"));
    EXPECT_TRUE(Says("found no RectTransform on 'lookParent'"));
    EXPECT_TRUE(Says("look filled to 0.5; found 0.25")) << Text();
}

TEST_F(ScenarioReachTest, FloorHitsComeFromTheGroundPlanesPumpInsideTheFrame) {
    auto& plane = world.device().ground_plane;
    plane.StartPlaneTracker();
    plane.SetHitTestMode(platform::HitTestMode::Automatic);
    auto& listener = Scene().CreateGameObject("floorListener").AddComponent<FloorListener>();
    world.Frame();  // its Start subscribes
    // Taken after the subscribing frame, so the first 0.05 second wait covers the next three
    // frames, before + 1 to before + 3; the wait after the floor is lost must add none.
    const std::int64_t before = world.runtime().time().FrameCount();
    Play(R"({"floor": {"position": [0, 0, 1.4]}}, {"wait": 0.05},
            {"floor": {"lost": true}}, {"wait": 0.05})");
    // One hit in each of the three frames of the first wait, stamped with that frame.
    EXPECT_EQ(listener.hit_frames, (std::vector<std::int64_t>{before + 1, before + 2, before + 3}));
}

TEST_F(ScenarioReachTest, TheBrowserPageIsWrittenAsSeenAndTheReaderClosesIt) {
    auto& browser = world.device().browser;
    // Opened before the first Play makes the runner, and its line must still reach the transcript.
    browser.Open("https://share.example/Privacy-Policy.php", {.page_title = "Privacy Policy",
                                                              .back_button_text = "Done",
                                                              .bar_color = "#1E88E5",
                                                              .text_color = "#FFFFFF"});
    // A leading part of the address is enough to match. The second close finds no open page, which
    // is written down but leaves the run passed.
    const RunResult result = Play(R"({"expect": {"browser": "https://share.example/Privacy"}},
                {"browser_close": true}, {"browser_close": true})");
    EXPECT_TRUE(result.Passed()) << Text();
    EXPECT_FALSE(browser.IsOpen());
    EXPECT_TRUE(
        Says("browser   https://share.example/Privacy-Policy.php title \"Privacy Policy\" "
             "back \"Done\" bar #1E88E5 text #FFFFFF"))
        << Text();
    EXPECT_TRUE(Says("browser   closed by the reader"));
    EXPECT_TRUE(Says("the in-app browser is not open; nothing to close"));
}

TEST_F(ScenarioReachTest, SetUpStepsScriptTheSocialNetworkTheLocationAndThePlaneTracker) {
    const RunResult result = Play(R"(
        {"social_profile": {"name": "Bo Chen"}},
        {"location": {"status": "stopped", "lat": 3, "long": 4}},
        {"device": {"plane_tracking": false}})");
    EXPECT_TRUE(result.Passed()) << Text();
    auto& device = world.device();
    std::string profile;
    device.social_login.GraphGet(
        "me", [&profile](const platform::SocialGraphResult& answer) { profile = answer.json; });
    // The answer is read only after Pump has run; parsing a profile that is still empty would
    // throw.
    device.social_login.Pump();
    const auto json = nlohmann::json::parse(profile);
    EXPECT_EQ(json.at("name"), "Bo Chen");
    // The first name is taken from the scripted full name, and email is absent because the step
    // gave none.
    EXPECT_EQ(json.at("first_name"), "Bo");
    EXPECT_FALSE(json.contains("email"));
    device.location.Start();
    EXPECT_EQ(device.location.Status(), platform::LocationStatus::Stopped);
    EXPECT_FALSE(device.ground_plane.StartPlaneTracker());
}

TEST_F(ScenarioReachTest, RepeatPlaysItsStepsAndNamesThemInside) {
    // Three rounds of one expectation give three failures, and the wait counts as none. In 1.2 the
    // 1 is the repeat step and the 2 its inner step, with no round number.
    const RunResult result = Play(R"(
        {"repeat": 3, "steps": [{"wait": 0.1}, {"expect": {"count": "nobody", "equals": 1}}]})");
    EXPECT_EQ(result.expectations, 3);
    EXPECT_EQ(result.failed, 3);
    EXPECT_TRUE(Says("FAILED step 1.2 (expect): 1 objects named \"nobody\"; found 0")) << Text();
    EXPECT_EQ(result.first_problem,
              "FAILED step 1.2 (expect): 1 objects named \"nobody\"; found 0");
}

}  // namespace
}  // namespace app

// Start-up, pause and focus, the timed scene changes, messages, reset and logout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "core/constant.h"
#include "engine/scene_manager.h"
#include "tests/support/scanner_world.h"

namespace core_test {
using namespace test_support;  // NOLINT: the scanner world and its effect helpers
namespace {

// Length of one simulated frame. The timing tests advance to one frame short of a wait, check that
// nothing has happened yet, then run a single frame to complete it.
constexpr double kFrame = 1.0 / 60;

bool CameraOn(ScannerWorld& world) {
    return world.device().tracker.IsCameraEnabled();
}

// No flag is changed here, so start-up runs with the values the world begins with.
TEST(StartUp, WithTheShippedFlagsOpensTheMainMenuWithTheCameraOff) {
    ScannerWorld world;
    world.StartScanner();

    EXPECT_TRUE(world.Shown("AppManager.MainMenuObject"));
    EXPECT_EQ(MainMenuOpened(world), 1);
    EXPECT_FALSE(CameraOn(world));
    // A camera that is off might never have been touched. The recorded call proves that start-up
    // switched it off itself.
    const auto& calls = world.device().tracker.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DisableCamera"), calls.end());
    EXPECT_FALSE(world.Shown("AppManager.IntroObject"));
    EXPECT_FALSE(world.Shown("AppManager.Register_button"));
    EXPECT_FALSE(world.Shown("AppManager.Register_line"));
    // BtnStop at creation, then the alert panel's first frame returns to scanning, which
    // unloads through the same controller.
    EXPECT_EQ(FlatVideoStopped(world), 2);
    // Scanning look.
    EXPECT_TRUE(world.Shown("AppManager.panel_ScanLine"));
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));
    EXPECT_TRUE(world.Shown("AppManager.markerlessBtn"));
}

// One start-up situation: the flag and stored value going in, then what must be visible and
// whether the camera runs.
struct StartCase {
    const char* name;
    bool show_register;
    int first_time;  // -1: never stored
    bool intro_shown;
    bool camera_on;
};

class StartWithoutMainMenu : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartWithoutMainMenu, ShowsTheIntroOnFirstUseElseTheScanner) {
    const StartCase& c = GetParam();
    ScannerWorld world;
    // The flags and the stored value must be in place before StartScanner, because start-up
    // decides from them what to open.
    Constant::SHOW_MAINMENU = false;
    Constant::SHOW_REGISTER = c.show_register;
    // With -1 the key is left out of the store, which differs from storing a number: it tests the
    // default.
    if (c.first_time >= 0)
        world.prefs().SetInt("FirstTime", c.first_time);
    world.StartScanner();

    EXPECT_FALSE(world.Shown("AppManager.MainMenuObject"));
    EXPECT_EQ(MainMenuOpened(world), 0);
    EXPECT_EQ(world.Shown("AppManager.IntroObject"), c.intro_shown);
    EXPECT_EQ(CameraOn(world), c.camera_on);
    EXPECT_EQ(world.Shown("AppManager.Register_button"), c.show_register);
    EXPECT_EQ(world.Shown("AppManager.Register_line"), c.show_register);
}

// A missing FirstTime behaves like 1: the intro shows and the camera stays off. A stored 0 goes
// straight to scanning with the camera on.
INSTANTIATE_TEST_SUITE_P(Cases, StartWithoutMainMenu,
                         ::testing::Values(StartCase{"NoFirstTimeStored", false, -1, true, false},
                                           StartCase{"IntroDone", false, 0, false, true},
                                           StartCase{"IntroPending", true, 1, true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LifeCycle, PauseAndFocusLossStopTheFlatVideoResumingDoesNothing) {
    ScannerWorld world;
    world.StartScanner();
    // Start-up has already stopped the flat video, so those lines are cleared. The count of 2
    // below is then one stop for the pause and one for the lost focus, with none for the two
    // resumes.
    world.log.Clear();
    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    world.runtime().SetFocus(false);
    world.runtime().SetFocus(true);
    EXPECT_EQ(FlatVideoStopped(world), 2);
}

TEST(LifeCycle, EachScannerLoadMakesTheCurrentManagerAndOlderOnesStayQuiet) {
    ScannerWorld world;
    world.StartScanner();
    // The old manager outlives its scene, as the count of two below shows. Both objects exist
    // together, so comparing their addresses is a valid test for a new one.
    AppManager* first = &world.manager();
    world.manager().GoToScanner();
    world.Advance(0.3);
    world.Frame();
    EXPECT_NE(&world.manager(), first);
    EXPECT_EQ(world.runtime().scenes().FindObjectsOfType<AppManager>().size(), 2u);

    // The first manager's scene (and its video controller) is gone: a pause must not report
    // a missing reference for it.
    world.log.Clear();
    world.runtime().SetPaused(true);
    for (const auto& line : world.log.Lines())
        EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
}

// One timed operation: how to start it, its wait in seconds, the scene it loads, and whether the
// scanner scene stays loaded beneath it.
struct SceneChange {
    const char* name;
    std::function<void(AppManager&)> start;
    double delay;
    const char* scene;
    bool on_top;
};

class TimedSceneChanges : public ::testing::TestWithParam<SceneChange> {};

TEST_P(TimedSceneChanges, LoadAfterTheirWait) {
    const SceneChange& c = GetParam();
    ScannerWorld world;
    world.StartScanner();
    auto& scenes = world.runtime().scenes();
    // An object of the scanner scene started above: it lives exactly as long as that scene.
    const engine::Ref<engine::GameObject> first_scanner = world.Object("panel_Loading");
    // The scene asked for is loaded; for "Main", a fresh one in place of the first.
    const auto loaded = [&] {
        // The scanner scene is itself "Main", so its name counts as loaded from the beginning. For
        // that case the first scene must also be gone before the change counts as done.
        return scenes.IsLoaded(c.scene) &&
               (std::string_view(c.scene) != "Main" || !first_scanner.TryGet());
    };
    c.start(world.manager());

    // For a wait of 0.3 s this advances about 0.283 s. The scene must not be there yet, and the
    // next frame must bring it.
    world.Advance(c.delay - kFrame);
    EXPECT_FALSE(loaded());
    world.Frame();
    EXPECT_TRUE(loaded());
    // The notification list loads beside the scanner, so the first scene's object must survive;
    // the other operations replace that scene and the object with it.
    EXPECT_EQ(first_scanner.TryGet() != nullptr, c.on_top);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TimedSceneChanges,
    ::testing::Values(SceneChange{"GoToScanner", [](AppManager& m) { m.GoToScanner(); }, 0.3,
                                  "Main", false},
                      SceneChange{"GoToMarkerless", [](AppManager& m) { m.GoToMarkerless(); }, 0.3,
                                  "GroundPlane", false},
                      SceneChange{"GoToNotifications", [](AppManager& m) { m.GoToNotifications(); },
                                  0.2, "Notification", true},
                      SceneChange{"BtnMarkerLess", [](AppManager& m) { m.BtnMarkerLess(); }, 1.0,
                                  "GroundPlane", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SceneChanges, NotificationsTurnTheCameraOffAtOnce) {
    ScannerWorld world;
    world.StartScanner();
    // The main menu leaves the camera off after start-up, so it is switched on first. Otherwise
    // the last check would pass without GoToNotifications doing anything.
    world.manager().InitTracker();
    ASSERT_TRUE(CameraOn(world));
    // No time passes before the check: the camera must go off in the call itself, not with the
    // scene load 0.2 s later.
    world.manager().GoToNotifications();
    EXPECT_FALSE(CameraOn(world));
}

TEST(SceneChanges, MarkerlessButtonShowsTheTransitionAndDropsTheCloudTarget) {
    ScannerWorld world;
    world.StartScanner();
    world.Call("AppManager.BtnMarkerLess");
    EXPECT_EQ(world.Triggers("AppManager.panel_ScanLineAnimation").back(), "Hide");
    EXPECT_TRUE(world.Shown("AppManager.BlueOut"));
    EXPECT_EQ(world.Triggers("AppManager.BlueOutAnimation").back(), "Show");
    // After the one second wait the scanner scene is replaced, and no object named ImageTarget may
    // be left over from it.
    world.Advance(1.0);
    EXPECT_TRUE(world.runtime().scenes().FindObjectsByName("ImageTarget").empty());
}

TEST(SceneChanges, UnloadSceneRemovesTheNotificationListWhateverItIsCalled) {
    ScannerWorld world;
    world.StartScanner();
    world.manager().GoToNotifications();
    world.Advance(0.2);
    // The scene is asked for in lower case here and as "Notification" in the timed cases; both
    // must match, so scene names compare without regard to case.
    ASSERT_TRUE(world.runtime().scenes().IsLoaded("notification"));

    // The given name only reaches the two log lines. The scene that goes is the notification list,
    // and the scanner stays.
    world.manager().UnloadScene("SomethingElse");
    EXPECT_TRUE(world.log.Contains("UnloadScene SomethingElse"));
    EXPECT_TRUE(world.log.Contains("Unload SomethingElse"));
    world.Frame();  // the routine waits one frame, the unload applies at its end
    EXPECT_FALSE(world.runtime().scenes().IsLoaded("notification"));
    EXPECT_TRUE(world.runtime().scenes().IsLoaded("Main"));
}

TEST(Messages, ShowMsgShowsTheAlertPanelForTwoSeconds) {
    ScannerWorld world;
    world.StartScanner();
    AppManager& manager = world.manager();
    // Starting the coroutine runs it up to its first wait, so texts and panel can be checked
    // without a frame.
    manager.StartCoroutine(manager.ShowMsg("Hello", "World"));
    EXPECT_EQ(manager.txtTitle->text(), "Hello");
    EXPECT_EQ(manager.txtDiscription->text(), "World");
    EXPECT_TRUE(world.Shown("AppManager.panel_Alert"));
    world.Advance(2.0 - kFrame);
    EXPECT_TRUE(world.Shown("AppManager.panel_Alert"));
    world.Frame();
    EXPECT_FALSE(world.Shown("AppManager.panel_Alert"));
}

TEST(Reset, ReloadsTheSceneAndShowsResetCompleteOnTheReloadedPanel) {
    ScannerWorld world;
    world.StartScanner();
    // Kept to show that the reload really produced another manager. The old one survives the
    // reload and passes the message on, which is why a second frame is needed below.
    AppManager* before = &world.manager();
    world.Call("AppManager.OnRestartButtonClick");
    world.Frame();  // reload applied at the end of this frame
    world.Frame();  // the surviving manager hands the message to the new one
    AppManager& after = world.manager();
    EXPECT_NE(&after, before);
    EXPECT_EQ(after.txtTitle->text(), "Reset Complete");
    EXPECT_EQ(after.txtDiscription->text(), "Refreshing environment");
    // The panel is read through the new manager, since the message has to appear on the reloaded
    // scene's panel and not on the old one.
    EXPECT_TRUE(after.panel_Alert->activeSelf());
    world.Advance(2.0);
    EXPECT_FALSE(after.panel_Alert->activeSelf());
    for (const auto& line : world.log.Lines())
        EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    // A request for which the test world has no reply is listed here, and each one fails the test
    // under its own URL.
    for (const auto& url : world.web().UnmatchedUrls())
        ADD_FAILURE() << url;
}

TEST(Logout, ClearsTheSessionKeepsTheUserAndClosesThePremiumGateAgain) {
    ScannerWorld world;
    world.prefs().SetString("SESSIONID", "session-42-abcdef");
    world.prefs().SetString("SID", "sid-42-abcdef");
    world.prefs().SetString("USERID", "user-42-abcdef");
    world.StartScanner();
    world.Call("AppManager.OnLoggingOutClick");

    // The default "unset" tells a key stored as empty from a key that was removed: logout must
    // write an empty value.
    EXPECT_EQ(world.prefs().GetString("SESSIONID", "unset"), "");
    EXPECT_EQ(world.prefs().GetString("SID", "unset"), "");
    EXPECT_EQ(world.prefs().GetString("USERID"), "user-42-abcdef");
    EXPECT_FALSE(world.prefs().HasUnsavedChanges());
    // A second store opened on the same path reads what was written to disk, so the logout cannot
    // have changed memory alone.
    engine::Prefs reread(world.data.Path());
    EXPECT_EQ(reread.GetString("SESSIONID", "unset"), "");
    EXPECT_EQ(reread.GetString("USERID"), "user-42-abcdef");
    EXPECT_TRUE(AlertShown(world, "Logged Out", "You have successfully logged out."));

    // The session key still exists but is empty, and the premium gate must treat that as logged
    // out.
    world.RouteMarker("gold", R"({"marker_type": "video", "premium": 1})");
    world.manager().OnTrackingDeviceDBFound("gold", false);
    world.Frame();
    world.Frame();
    EXPECT_TRUE(LoginAlertShown(world, "Attention",
                                "This is premium content. Please subscribe to access."));
}

TEST(MarkerlessHelp, OpensTheIntroAtItsSecondPageThenShowsItAfterATenth) {
    ScannerWorld world;
    world.StartScanner();
    world.Call("AppManager.BtnMarkerlessHelpClick");
    EXPECT_TRUE(world.Shown("AppManager.IntroObject"));
    // Pages count from 0, so 1 is the second page.
    EXPECT_EQ(world.manager().ScrollSnapGroup->CurrentPage(), 1);
    // The intro object is active at once, but its screen is reported as shown only when the tenth
    // of a second is over.
    world.Advance(0.1 - kFrame);
    EXPECT_EQ(IntroScreenShown(world), 0);
    world.Frame();
    EXPECT_EQ(IntroScreenShown(world), 1);
}

TEST(MainMenu, ShowMainMenuActivatesAndOpensIt) {
    ScannerWorld world;
    // With the menu closed at start-up, the single opening counted below can only come from the
    // call.
    Constant::SHOW_MAINMENU = false;
    world.StartScanner();
    world.Call("AppManager.ShowMainMenu");
    EXPECT_TRUE(world.Shown("AppManager.MainMenuObject"));
    EXPECT_EQ(MainMenuOpened(world), 1);
}

}  // namespace
}  // namespace core_test

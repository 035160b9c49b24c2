// The launch-intent rule of push notifications, and the small per-scene components.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "core/constant.h"
#include "core/scene_controller.h"
#include "engine/input.h"
#include "tests/support/scanner_world.h"

namespace core_test {
using namespace test_support;  // NOLINT: the scanner world and its effect helpers
namespace {

using Extras = std::map<std::string, std::string>;

// The datetime is the value the tests vary to make a notification count as new or already seen.
const Extras kNews = {
    {"sceneToOpen", "Notification"}, {"Title", "News"}, {"Body", "Chapter 3"}, {"datetime", "d1"}};

// Each test puts launch extras on the simulated device and then watches the log, the stored
// Constant values and the popup. A resume is the only moment at which these tests expect the
// extras to be taken in.
class LaunchIntent : public ::testing::Test {
  protected:
    // The extras must be replaced before the pause and un-pause, because the un-pause is what
    // makes the app look at them. Calling SetPaused(false) alone would not give the change from
    // paused to running that a resume consists of.
    void Resume(Extras extras) {
        world.device().device.launch_extras = std::move(extras);
        world.runtime().SetPaused(true);
        world.runtime().SetPaused(false);
    }
    bool PopupShown() { return world.Shown("SceneController.NotificationPopup"); }

    ScannerWorld world;
};

TEST_F(LaunchIntent, ShowsThePopupOneSecondAfterANewNotificationAndOnlyOncePerDatetime) {
    // This has to come before StartScanner, since the first read already happens during start-up.
    world.device().device.launch_extras = kNews;
    world.StartScanner();  // start-up counts as a resume
    EXPECT_TRUE(world.log.Contains("Application Resumed"));
    EXPECT_TRUE(world.log.Contains(" === d1"));
    EXPECT_TRUE(world.log.Contains("WaitThenShowNotification"));
    EXPECT_EQ(Constant::PN_DATETIME, "d1");
    // Stops one sixtieth of a second short of the full second, so the popup must still be hidden;
    // the single frame after it carries the clock over the limit.
    world.Advance(1.0 - 1.0 / 60);
    EXPECT_FALSE(PopupShown());
    world.Frame();
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(SceneController::_instance->NotificationTitle->text(), "News");
    EXPECT_EQ(SceneController::_instance->NotificationBody->text(), "Chapter 3");
    EXPECT_EQ(world.log.Count("ShowNotification"), 2);  // "WaitThenShow..." and "Show..."

    // Hidden by hand, so that a popup seen later could only come from the second resume.
    world.Object("SceneController.NotificationPopup").SetActive(false);
    Resume(kNews);
    // Two seconds is well past the one-second delay, so a popup that was wrongly scheduled would
    // be visible by now.
    world.Advance(2.0);
    EXPECT_TRUE(world.log.Contains("Application Paused"));
    EXPECT_TRUE(world.log.Contains("d1 === d1"));
    EXPECT_TRUE(world.log.Contains("Same PN - do not display"));
    EXPECT_FALSE(PopupShown());
}

TEST_F(LaunchIntent, EmptySceneToOpenStoresTheValuesButShowsNoPopup) {
    world.StartScanner();
    Resume({{"sceneToOpen", ""}, {"Title", "T"}, {"Body", "B"}, {"datetime", "d2"}});
    world.Advance(2.0);
    EXPECT_EQ(Constant::PN_TITLE, "T");
    EXPECT_EQ(Constant::PN_BODY, "B");
    EXPECT_EQ(Constant::PN_DATETIME, "d2");
    EXPECT_FALSE(PopupShown());

    // Missing extras count as a new date-time once, and are stored as taken in.
    Resume({});
    EXPECT_EQ(Constant::PN_DATETIME, "");
    // The resume before this one replaced "d2" with the empty value and counted as new; this one
    // finds nothing changed. Hence the count of one rather than two.
    Resume({});
    EXPECT_EQ(world.log.Count("Same PN - do not display"), 1);  // only this one
}

TEST_F(LaunchIntent, ANotificationWithoutDatetimeThatStartsTheAppIsShownOnce) {
    // With nothing taken in yet, the stored datetime also reads as empty, so comparing texts alone
    // would call this notification a repeat. The first one must be shown all the same.
    world.device().device.launch_extras = {{"sceneToOpen", "Notification"}, {"Title", "Hi"}};
    world.StartScanner();
    world.Advance(1.5);
    EXPECT_FALSE(world.log.Contains("Same PN - do not display"));
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(Constant::PN_TITLE, "Hi");

    world.Object("SceneController.NotificationPopup").SetActive(false);
    Resume({{"sceneToOpen", "Notification"}, {"Title", "Hi"}});
    world.Advance(1.5);
    EXPECT_TRUE(world.log.Contains("Same PN - do not display"));
    EXPECT_FALSE(PopupShown());

    // A "datetime" that is there but empty is not the missing one taken in.
    Resume({{"sceneToOpen", "Notification"}, {"Title", "Again"}, {"datetime", ""}});
    world.Advance(1.5);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(Constant::PN_TITLE, "Again");
}

// Each round switches off one condition: first iOS outside the editor, then the editor on the
// default platform, Android. Either alone must keep the extras from being read.
TEST(LaunchIntentOff, NotOnAndroidOrInTheEditorNothingIsRead) {
    for (bool editor : {false, true}) {
        ScannerWorld world(editor ? "{}" : R"({"platform": "ios"})");
        world.device().device.is_editor = editor;
        world.device().device.launch_extras = kNews;
        world.StartScanner();
        world.runtime().SetPaused(true);
        world.Advance(2.0);
        EXPECT_FALSE(world.log.Contains("Application Resumed"));
        EXPECT_FALSE(world.log.Contains("Application Paused"));
        EXPECT_EQ(Constant::PN_DATETIME, "");
    }
}

TEST(SceneControllerInstances, OnlyTheFirstSurvivesAScannerReloadWithItsPopup) {
    ScannerWorld world;
    world.StartScanner();
    // The address is kept so that the checks after the reload compare identity, not merely the
    // presence of some controller.
    SceneController* first = SceneController::_instance.TryGet();
    ASSERT_NE(first, nullptr);
    world.manager().GoToScanner();
    // Gives the reload time to finish and the duplicate controller time to disappear before the
    // objects are counted.
    world.Advance(0.5);
    EXPECT_EQ(SceneController::_instance.TryGet(), first);
    EXPECT_EQ(SceneController::instance.TryGet(), first);
    EXPECT_EQ(world.runtime().scenes().FindObjectsOfType<SceneController>().size(), 1u);
    EXPECT_TRUE(first->NotificationPopup);
    EXPECT_TRUE(AppManager::Instance);  // the new scanner's manager was not taken down with it
}

// The action belongs to the release: the frame with the key down must leave the counter at 0 on
// both platforms. On Android the app is moved to the back, not quit.
TEST(BackButton, OnAndroidReleasingBackSendsTheAppToTheBackground) {
    for (bool android : {true, false}) {
        ScannerWorld world(android ? "{}" : R"({"platform": "ios"})");
        world.StartScanner();
        world.runtime().input().FeedKey(engine::KeyCode::Escape, true);
        world.Frame();
        EXPECT_EQ(world.device().device.moved_to_back, 0);
        world.runtime().input().FeedKey(engine::KeyCode::Escape, false);
        world.Frame();
        // A second frame after the release would reveal an action that repeats while the key is
        // up.
        world.Frame();
        EXPECT_EQ(world.device().device.moved_to_back, android ? 1 : 0);
        EXPECT_FALSE(world.device().device.quit);
    }
}

TEST(Orientation, TurnsTheLogoTowardTheDeviceOverHalfASecond) {
    ScannerWorld world;
    world.StartScanner();
    engine::Transform& logo = world.Object("CheckOrientation.ARlogo").transform();
    const struct {
        platform::DeviceOrientation orientation;
        float z;
    } cases[] = {{platform::DeviceOrientation::LandscapeLeft, -90.0f},
                 {platform::DeviceOrientation::LandscapeRight, 90.0f},
                 {platform::DeviceOrientation::FaceUp, 90.0f},  // other readings: stays
                 {platform::DeviceOrientation::Portrait, 0.0f}};
    // The cases depend on their order, as each turn starts from the angle the previous one left.
    // FaceUp follows LandscapeRight and so expects the same 90 degrees.
    for (const auto& c : cases) {
        world.device().device.orientation = c.orientation;
        world.Advance(0.25);
        if (c.orientation != platform::DeviceOrientation::FaceUp) {
            EXPECT_NE(logo.localEulerAngles().z, c.z);  // still turning
        }
        // Together with the first 0.25 seconds this makes 0.55, just past the half-second turn.
        // Angles are compared with their sign, so LandscapeLeft must read -90 and not 270.
        world.Advance(0.3);
        EXPECT_NEAR(logo.localEulerAngles().z, c.z, 1e-3f);
    }
}

TEST(PerSceneComponents, LockPortraitAndAskForTheCameraWhenNotGranted) {
    ScannerWorld world;
    // The simulated device starts with the camera granted, as the second world below shows, so the
    // grant has to be removed before start-up.
    world.device().device.granted_permissions.clear();
    world.StartScanner();
    // KeepPortrait (and the menus and the intro, which lock portrait as they start).
    const auto& set = world.device().device.screen_orientations_set;
    ASSERT_FALSE(set.empty());
    for (auto orientation : set)
        EXPECT_EQ(orientation, platform::ScreenOrientation::Portrait);
    EXPECT_EQ(world.device().device.permissions_requested,
              (std::vector<std::string>{"android.permission.CAMERA"}));

    ScannerWorld granted;
    granted.StartScanner();
    EXPECT_TRUE(granted.device().device.permissions_requested.empty());
}

}  // namespace
}  // namespace core_test

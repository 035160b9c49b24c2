// Screen mode: placement by orientation, the per-frame orientation step, the delayed mute of
// the cloud target, the footer window, the social buttons and the unload paths.
#include <vector>

#include "core/constant.h"
#include "tests/video/video_fixture.h"
#include "tracking/ar_target_behaviour.h"

namespace video_test {
namespace {

using platform::DeviceOrientation;

// Plays videos that are not mapped onto a marker. A test hands the manager a record, turns the
// simulated phone, advances simulated time, then reads transforms, panels, triggers and the log.
// Nothing moves between calls to Frame or Advance, so the delays under test can be bracketed
// closely. One world serves a whole test, so loops must unload before their next round.
class ScreenMode : public VideoWorld {
  protected:
    // Record() sets the mapping flag, and clearing it is the only difference between the screen
    // mode records and the marker mode ones used here.
    MarkerInfoRef OnScreen() {
        auto info = Record();
        info->videoData.video_mapping_set = false;
        return info;
    }
    // Only stores the orientation; the manager picks it up on a later frame, so a Frame or Advance
    // has to follow before anything is checked.
    void Turn(DeviceOrientation orientation) { world.device().device.orientation = orientation; }
    // Takes k from 1 to 4. The angle is compared as a plain number, so 270 would not pass for -90,
    // unlike the content's rotation, which goes through SameRotation.
    float SocialZ(int k) {
        return world.Object("VideoPlayManager.mainBtnSocial" + std::to_string(k))
            .transform()
            .localEulerAngles()
            .z;
    }
};

// Position, angles and scale are the content's local values under ARCamera; social_z is the social
// button's own turn.
struct Placement {
    DeviceOrientation orientation;
    glm::vec3 position;
    glm::vec3 angles;
    float scale;
    float social_z;
};

// 14 is the Android portrait scale; the simulated phone is an Android one.
const std::vector<Placement> kStartPlacements{
    {DeviceOrientation::Portrait, {0, 0, 22}, {-90, 0, 0}, 14, 0},
    {DeviceOrientation::LandscapeLeft, {0, 2, 22}, {0, 90, -90}, 21, -90},
    {DeviceOrientation::LandscapeRight, {0, 2, 22}, {-180, 90, -90}, 21, 90},
    {DeviceOrientation::FaceUp, {0, 0, 22}, {-90, 0, 0}, 14, 0},
    {DeviceOrientation::PortraitUpsideDown, {0, 0, 22}, {-90, 0, 0}, 14, 0},
};

TEST_F(ScreenMode, StartPlacementFollowsTheOrientationAndSurvivesTheReadyOffsets) {
    for (const auto& expected : kStartPlacements) {
        Turn(expected.orientation);
        // Lets a frame pass with the new orientation before the video starts, so the row tests the
        // start placement and not a later turn.
        world.Frame();
        auto info = OnScreen();
        info->videoData.xoffset = 5;  // scaleVideo moves the content to the offsets...
        video().SetMarkerInfo(info);
        world.Advance(2.1);  // ...and the delayed stop's calls at 1 s and 2 s put it back
        EXPECT_EQ(content().parent(), &world.Object("ARCamera").transform());
        ExpectNear(content().localPosition(), expected.position, "position");
        ExpectNear(content().localScale(), glm::vec3(expected.scale), "scale");
        EXPECT_TRUE(SameRotation(content().localRotation(), expected.angles));
        EXPECT_NEAR(SocialZ(1), expected.social_z, 1e-3);
        EXPECT_TRUE(world.Shown("VideoPlayManager.mainSocialContainer"));
        video().BtnUnload();
        // The cloud target is released one second after an unload; waiting 1.1 s keeps that
        // delayed step out of the next row.
        world.Advance(1.1);
    }
}

TEST_F(ScreenMode, TurningToLandscapeLeftMovesScalesAndTurnsInHalfASecond) {
    video().SetMarkerInfo(OnScreen());
    world.Advance(2.1);
    Turn(DeviceOrientation::LandscapeLeft);
    world.Frame();
    ExpectNear(content().localPosition(), {0, 2, 22}, "position at once");
    ExpectNear(content().localScale(), glm::vec3(21), "scale at once");
    // Position and scale jump within one frame while the rotation is tweened, so the angles can
    // only be checked after the half second.
    EXPECT_TRUE(world.runtime().tweens().IsRotating(content()));
    world.Advance(0.5);
    EXPECT_TRUE(SameRotation(content().localRotation(), {0, 90, -90}));
    EXPECT_NEAR(SocialZ(4), -90, 1e-3);
    EXPECT_TRUE(world.log.Contains("...ChangeOrientation\t\tLandscapeLeft"));

    // Face up changes nothing; turning back to landscape left is a change again.
    Turn(DeviceOrientation::FaceUp);
    world.Advance(0.6);
    // A position no placement uses: if face up triggered a placement, the 7s would be overwritten.
    content().SetLocalPosition({7, 7, 7});
    world.Frame();
    ExpectNear(content().localPosition(), {7, 7, 7}, "face up");
    // Landscape left was also the last placement applied, so the 7s give way only if face up
    // counted as an orientation in between.
    Turn(DeviceOrientation::LandscapeLeft);
    world.Frame();
    ExpectNear(content().localPosition(), {0, 2, 22}, "back to landscape left");

    Turn(DeviceOrientation::Portrait);
    world.Advance(0.6);
    ExpectNear(content().localPosition(), {0, 0, 22}, "portrait");
    ExpectNear(content().localScale(), glm::vec3(14), "portrait scale");
    // The angles differ from the start table's portrait row, but SameRotation compares quaternions
    // up to sign, so the rotation counts and not the triple naming it.
    EXPECT_TRUE(SameRotation(content().localRotation(), {-90, 90, -90}));
    EXPECT_NEAR(SocialZ(2), 0, 1e-3);
}

TEST_F(ScreenMode, MarkerModeIgnoresTurns) {
    video().SetMarkerInfo(Record());
    world.Advance(1.0);
    const glm::vec3 before = content().localPosition();
    Turn(DeviceOrientation::LandscapeRight);
    world.Advance(0.6);
    ExpectNear(content().localPosition(), before, "marker mode");
    // The content hangs on the page object the fixture set as the recognition target, not on the
    // camera.
    EXPECT_EQ(content().parent(), &page->transform());
}

TEST_F(ScreenMode, CloudTargetIsMutedAfterOneSecondAndReleasedOneSecondAfterUnload) {
    auto* cloud_target = world.Object("ImageTarget").GetComponent<ArTargetBehaviour>();
    // One handler is the baseline that makes the later 0 mean detached and the final 1 mean
    // attached again.
    ASSERT_EQ(cloud_target->HandlerCount(), 1u);
    video().SetMarkerInfo(OnScreen());
    // 0.95 s and then 0.1 s more bracket the one second mark, at 0.95 and 1.05 s; the unload below
    // is bracketed the same way.
    world.Advance(0.95);
    EXPECT_FALSE(world.log.Contains("CloudReco StopTracking()"));
    world.Advance(0.1);
    EXPECT_EQ(world.log.Count("CloudReco StopTracking()"), 1);
    EXPECT_TRUE(video().TrackingStopped);
    EXPECT_EQ(cloud_target->HandlerCount(), 0u);  // found and lost reports no longer arrive
    EXPECT_EQ(world.log.Count("OnTrackingLost()"), 1);
    world.Advance(1.0);
    EXPECT_EQ(world.log.Count("OnTrackingLost()"), 2);
    EXPECT_TRUE(world.Shown("VideoPlayManager.panelVideo"));  // carries on full screen

    video().BtnUnload();
    world.Advance(0.95);
    EXPECT_EQ(cloud_target->HandlerCount(), 0u);
    world.Advance(0.1);
    EXPECT_EQ(cloud_target->HandlerCount(), 1u);
    EXPECT_FALSE(video().TrackingStopped);
}

TEST_F(ScreenMode, HideOnLostRecordIsHiddenAndPausedByTheDelayedStop) {
    auto info = OnScreen();
    info->videoData.shouldVideoHideOnMarkerLost = true;
    video().SetMarkerInfo(info);
    world.Advance(1.05);
    EXPECT_FALSE(world.Shown("VideoPlayManager.panelVideo"));
    EXPECT_FALSE(player().IsPlaying());
    EXPECT_FALSE(player().Url().empty());  // still loaded
    // Readable because the fixture armed the lead controller: being told the content is gone
    // starts a coroutine there.
    EXPECT_TRUE(LeadToldContentGone());
}

TEST_F(ScreenMode, CloseWithNothingLoadedRestoresScanningOnly) {
    // Both panels start in the opposite of their expected state, so the checks below can't pass
    // unless the stop changes them.
    world.Object("AppManager.panel_Loading").SetActive(true);
    world.Object("AppManager.panel_ScanLine").SetActive(false);
    world.Call("VideoPlayManager.BtnStop");
    world.Advance(1.5);
    EXPECT_TRUE(world.Shown("AppManager.panel_ScanLine"));
    EXPECT_EQ(world.Object("AppManager.panel_ScanLineAnimation")
                  .GetComponent<engine::Animator>()
                  ->LastTrigger(),
              "Show");
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));
    EXPECT_TRUE(player().Calls().empty());
    EXPECT_FALSE(video().TrackingStopped);
}

// The first frame comes at about 0.5 s, so an unextended window would end near 4.5 s. The press at
// 3.6 s moves the end to 7.6 s: still open at 6.6 s, closed at 7.7 s.
TEST_F(ScreenMode, FooterWindowIsExtendedByEachPress) {
    video().SetMarkerInfo(Record());
    world.Advance(0.6);  // ready at 0.5 s, first frame one frame later
    auto* footer = world.Object("VideoPlayManager.videoFooter").GetComponent<engine::Animator>();
    ASSERT_EQ(footer->Triggers(), std::vector<std::string>{"Open"});
    EXPECT_TRUE(video().isOpen);
    world.Advance(3.0);
    world.Call("VideoPlayManager.BtnPause");  // within the window: restarts its 4 s
    world.Advance(3.0);
    EXPECT_TRUE(video().isOpen);  // 6 s after the first frame
    // Extending the window fires no second trigger; only opening a closed footer does.
    EXPECT_EQ(footer->Triggers().size(), 1u);
    world.Advance(1.1);
    EXPECT_FALSE(video().isOpen);
    world.Call("VideoPlayManager.BtnPlay");  // window closed: the footer opens again
    EXPECT_EQ(footer->Triggers().size(), 2u);
}

TEST_F(ScreenMode, PressesBeforeTheFirstFrameAreIgnored) {
    // A clip that never loads never delivers a first frame, which holds the manager in the state
    // where presses are ignored.
    player().Script(kVideoUrl, platform::VideoScript::NeverLoads());
    video().SetMarkerInfo(Record());
    world.Call("VideoPlayManager.OnPointerDown");
    EXPECT_FALSE(world.Shown("VideoPlayManager.objFooter"));
}

TEST_F(ScreenMode, SocialButtonsShowOnePerLinkUpToFour) {
    // With 2 links buttons 1 and 2 show and 3 and 4 hide; with 5 all four show and the fifth link
    // has no button.
    for (std::size_t links : {2u, 5u}) {
        Constant::socialPlatformList.assign(links, "facebook");
        Constant::socialURLList.assign(links, "https://facebook.test/page");
        video().SetMarkerInfo(Record());
        for (int k = 1; k <= 4; ++k) {
            const bool shown = static_cast<std::size_t>(k) <= links;
            const std::string n = std::to_string(k);
            EXPECT_EQ(world.Object("VideoPlayManager.btnSocial" + n).activeSelf(), shown);
            EXPECT_EQ(world.Object("VideoPlayManager.mainBtnSocial" + n).activeSelf(), shown);
        }
        EXPECT_EQ(
            world.Object("VideoPlayManager.btnSocial1").GetComponent<engine::ui::Image>()->sprite,
            "SocialButtons/icon-facebook");
        video().BtnUnload();
    }
}

TEST_F(ScreenMode, SocialLinksOpenInTheirForms) {
    Constant::socialPlatformList = {"email", "phone", "facebook", "email"};
    // The doubled backslashes are single ones in the strings. Opening a link drops them, while the
    // phone number keeps its spaces.
    Constant::socialURLList = {"sales\\@lumora\\.test", "+1 555 0100", "https://fb.test/a\\b", "x"};
    world.Call("VideoPlayManager.ClickSocial1");
    world.Call("VideoPlayManager.ClickSocial2");
    world.Call("VideoPlayManager.ClickSocial3");
    EXPECT_EQ(world.device().url_opener.Opened(),
              (std::vector<std::string>{"mailto:sales@lumora.test?subject=&body=",
                                        "tel://+1 555 0100", "https://fb.test/ab"}));
    // Only the platform list shrinks; the fourth URL is still there, so the click must be stopped
    // by the shorter list.
    Constant::socialPlatformList.resize(2);
    world.Call("VideoPlayManager.ClickSocial4");  // no such link: nothing opens
    EXPECT_EQ(world.device().url_opener.Opened().size(), 3u);
}

}  // namespace
}  // namespace video_test

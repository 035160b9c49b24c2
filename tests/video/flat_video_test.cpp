// The flat-page video: loading, resuming, sizing, the end of a video, hiding and loss.
#include <vector>

#include "core/constant.h"
#include "tests/video/video_fixture.h"

namespace video_test {
namespace {

using FlatVideo = VideoWorld;

// The second SetMarkerInfo finds the same URL still loaded, so it takes the resume path: playback
// continues, and neither the Load count nor the report count moves.
TEST_F(FlatVideo, SamePageAgainResumesWithoutReloadOrSecondReport) {
    auto info = Record();
    // Without this flag a lost page would carry on full screen instead of pausing, and there would
    // be nothing to resume.
    info->videoData.shouldVideoHideOnMarkerLost = true;
    video().SetMarkerInfo(info);
    world.Advance(1.0);
    EXPECT_TRUE(world.Shown("VideoPlayManager.panelVideo"));
    EXPECT_TRUE(video()._videoScreen->enabled);  // first frame arrived
    EXPECT_EQ(UsageReports(), 1u);

    video().OnTrackingLost();  // hides and pauses, keeps the video loaded
    EXPECT_FALSE(world.Shown("VideoPlayManager.panelVideo"));
    EXPECT_FALSE(player().IsPlaying());

    world.Object("AppManager.panel_Loading").SetActive(true);  // the pipeline's found step
    video().SetMarkerInfo(info);
    EXPECT_TRUE(world.log.Contains("...Old"));
    // No frame runs between the call and this check, so the resume itself must hide the panel
    // rather than wait for a new first frame.
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));  // hidden at once
    EXPECT_TRUE(player().IsPlaying());
    world.Advance(1.0);
    EXPECT_EQ(player().CallCount(std::string("Load ") + kVideoUrl), 1);
    EXPECT_EQ(UsageReports(), 1u);
}

TEST_F(FlatVideo, UsageReportNamesTheMarkerInTheVideoForm) {
    // The report's t parameter comes from the random source; fixing it at 0.25 lets the whole URL
    // be compared exactly.
    core::SetRandomSource([] { return 0.25; });
    video().SetMarkerInfo(Record());
    world.Frame();
    // Put back before the ASSERT below, which would leave the test early on failure and let the
    // fixed source reach later tests.
    core::ResetRandomSource();
    const auto reports = world.web().RequestsTo(core::ApiUrl("registerUser.php"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].url, core::ApiUrl("registerUser.php") +
                                  "Model=page1&unique_id=sim-device-0001&type=Video&rebrand_id=" +
                                  Constant::REBRAND_ID +
                                  "&os=Android&version=2.5&lat=0&long=0&t=0.25");
}

TEST_F(FlatVideo, AspectFactorsOfThePanelAndTheSocialContainer) {
    struct Case {
        float w, h, scale;
        glm::vec3 panel, social;
    };
    // For 1920 by 1080 the panel's height factor is 1080/1920 = 0.5625 and the social container
    // gets the inverse, about 1.78, so the two cancel out. Portrait shrinks the width instead:
    // with scale 2 the panel is 1.125 by 2. The container undoes only the aspect and never the
    // scale, as the last row shows with a panel of 3 by 3 and a container of 1 by 1.
    const std::vector<Case> cases{
        {1920, 1080, 1, {1, 1080.0f / 1920, 1}, {1, 1920.0f / 1080, 1}},
        {1080, 1920, 2, {2 * 1080.0f / 1920, 2, 1}, {1920.0f / 1080, 1, 1}},  // portrait
        {500, 500, 1, {1, 1, 1}, {1, 1, 1}},
        {0, 1080, 1, {1, 1, 1}, {1, 1, 1}},  // no usable aspect: shown square
        {1920, 0, 3, {3, 3, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto info = Record();
        info->videoData.video_width = c.w;
        info->videoData.video_height = c.h;
        info->videoData.scale = c.scale;
        // Three different offsets make the axis swap visible: yoffset ends up on z and zoffset on
        // y.
        info->videoData.xoffset = 1;
        info->videoData.yoffset = 2;
        info->videoData.zoffset = 3;
        video().markerInfo = info;
        // Called directly on a record put in place by hand, so the sizes are checked without
        // loading a video.
        video().scaleVideo();
        ExpectNear(world.Object("VideoPlayManager.panelVideo").transform().localScale(), c.panel,
                   "panel");
        ExpectNear(world.Object("VideoPlayManager.socialContainer").transform().localScale(),
                   c.social, "social");
        ExpectNear(content().localPosition(), {1, 3, 2}, "offsets x, z, y");
    }
}

TEST_F(FlatVideo, UprightPanelIsLiftedByItsHeightFactor) {
    for (bool upright : {true, false}) {
        // A separate URL for each pass makes the second one a new video rather than a resume of
        // the first.
        auto info = Record(std::string(kVideoUrl) + (upright ? "?up" : "?flat"));
        info->videoData.rotation = upright;
        video().SetMarkerInfo(info);
        world.Advance(0.6);  // ready
        const auto& panel = world.Object("VideoPlayManager.panelVideo").transform();
        if (upright) {
            // The lift is 0.28 times the 9/16 height factor, about 0.158, and it applies to the
            // upright panel alone. The flat one stays at the origin, turned 90 degrees about x.
            ExpectNear(panel.localPosition(), {0, 0.28f * 9.0f / 16.0f, 0}, "lift");
            EXPECT_TRUE(SameRotation(panel.localRotation(), {0, 0, 0}));
        } else {
            ExpectNear(panel.localPosition(), {0, 0, 0}, "on the page");
            EXPECT_TRUE(SameRotation(panel.localRotation(), {90, 0, 0}));
        }
        // Needed between passes: while a video is playing, a record with another URL does not
        // replace it.
        video().BtnUnload();
    }
}

// Only is_loop 1 loops; the end action follows the video being played, not an earlier one.
TEST_F(FlatVideo, EndOfVideoFollowsItsOwnLoopValue) {
    // The value 2 is included to show that it behaves like 0 and that not every non-zero value
    // loops.
    for (int is_loop : {0, 1, 2}) {
        const std::string earlier_url = "https://content.test/Video/earlier.mp4";
        const std::string url =
            "https://content.test/Video/loop" + std::to_string(is_loop) + ".mp4";
        // Playback ends about 3.5 s after the load, so the 4 s advanced below take in the end
        // event.
        player().Script(url, {.ready_after = 0.5, .ends_after = 3.0});
        auto earlier = Record(earlier_url);
        // The earlier video gets the opposite behaviour: 0 before a looping one, 1 before 0 or 2.
        // A loop value left over from it would therefore turn every expectation below around.
        earlier->videoData.is_loop = is_loop == 1 ? 0 : 1;
        video().SetMarkerInfo(earlier);
        video().BtnUnload();

        auto info = Record(url);
        info->videoData.is_loop = is_loop;
        video().SetMarkerInfo(info);
        world.Advance(4.0);
        const bool loops = is_loop == 1;
        EXPECT_EQ(player().Loop(), loops ? platform::LoopMode::Loop : platform::LoopMode::Once);
        EXPECT_EQ(video().isVideoPlaying, loops) << "is_loop " << is_loop;
        EXPECT_EQ(world.Shown("VideoPlayManager.panelVideo"), loops) << "is_loop " << is_loop;
        // A video that does not loop is unloaded when it ends, which leaves the player's URL
        // empty, while a looping one keeps its URL.
        EXPECT_EQ(player().Url(), loops ? url : "") << "is_loop " << is_loop;
        // Stops the looping video so that the next pass can load its own.
        video().BtnUnload();
    }
}

TEST_F(FlatVideo, InactiveMarkerIsHiddenAndNothingLoads) {
    auto info = Record();
    // The record still has a usable URL, so this flag alone is what keeps the player empty and the
    // usage report unsent.
    info->active = 0;
    video().SetMarkerInfo(info);
    world.Advance(1.0);
    EXPECT_TRUE(world.log.Contains("NOT ACTIVE NOT ACTIVE"));
    EXPECT_TRUE(world.Shown("AppManager.panel_ScanLine"));
    EXPECT_TRUE(player().Url().empty());
    EXPECT_EQ(UsageReports(), 0u);
}

TEST_F(FlatVideo, VideoThatNeverLoadsKeepsTheLoadingPanelUntilUnload) {
    player().Script(kVideoUrl, platform::VideoScript::NeverLoads());
    world.Object("AppManager.panel_Loading").SetActive(true);
    video().SetMarkerInfo(Record());
    // Ten seconds with no ready event change nothing: the loading panel has no time limit within
    // that span, and the screen stays off because no first frame came.
    world.Advance(10.0);
    EXPECT_TRUE(world.Shown("AppManager.panel_Loading"));
    EXPECT_FALSE(video()._videoScreen->enabled);
    world.Call("VideoPlayManager.BtnUnload");
    EXPECT_FALSE(world.Shown("AppManager.panel_Loading"));
    EXPECT_TRUE(player().Url().empty());
}

TEST_F(FlatVideo, AnotherUrlWhilePlayingKeepsThePlayingVideo) {
    video().SetMarkerInfo(Record());
    world.Advance(1.0);
    auto other = Record("https://content.test/Video/other.mp4");
    // The scale differs from the playing record's, so the check on the panel shows that the new
    // record's layout is applied even though its URL is not loaded.
    other->videoData.scale = 2;
    video().SetMarkerInfo(other);
    EXPECT_EQ(player().Url(), kVideoUrl);
    // The ignored URL is not reported as a use either.
    EXPECT_EQ(UsageReports(), 1u);
    EXPECT_FLOAT_EQ(world.Object("VideoPlayManager.panelVideo").transform().localScale().x, 2);
}

TEST_F(FlatVideo, ChromaKeyMaterialOnlyForGreenScreen) {
    auto info = Record();
    info->videoData.green_screen = true;
    info->videoData.hex_color = "#FF0000";  // ignored on a flat page
    video().SetMarkerInfo(info);
    EXPECT_EQ(video()._videoScreen->material, "matChromaKey");
    // The key is plain green in spite of the record's red, unlike the cylinder, which reads the
    // record's colour.
    EXPECT_EQ(video().matChromaKey.GetColor("_CKCol"), glm::vec4(0, 1, 0, 1));
    info->videoData.green_screen = false;
    // Same record and same URL with no unload, so the material has to be chosen again on each call
    // for this change to take effect.
    video().SetMarkerInfo(info);
    EXPECT_EQ(video()._videoScreen->material, "matNormal");
}

TEST_F(FlatVideo, LostPageWhileHiddenDoesNothing) {
    video().OnTrackingLost();
    EXPECT_TRUE(world.log.Contains("OnTrackingLost()"));
    EXPECT_TRUE(world.log.Contains("Field Of View\t60"));
    // The first two log lines are written before the controller looks at whether anything is
    // shown. Neither the hiding branch nor the full-screen one may run after them.
    EXPECT_FALSE(world.log.Contains("Hide"));
    EXPECT_FALSE(world.log.Contains("SetVideoOnScreen()"));
}

TEST_F(FlatVideo, LostPageOfAVideoThatStaysCarriesOnFullScreen) {
    video().SetMarkerInfo(Record());  // shouldVideoHideOnMarkerLost false
    world.Advance(1.0);
    // Confirms the starting parent, so that the move to the camera below can only come from the
    // loss.
    ASSERT_EQ(content().parent(), &page->transform());
    video().OnTrackingLost();
    EXPECT_EQ(video().ScreenOrMarker, "screen");
    // Under the camera the content moves with the view and no longer depends on the lost page.
    EXPECT_EQ(content().parent(), &world.Object("ARCamera").transform());
    EXPECT_TRUE(world.Shown("VideoPlayManager.panelVideo"));
    EXPECT_TRUE(world.Shown("VideoPlayManager.mainSocialContainer"));
    world.Advance(1.0);
    EXPECT_TRUE(player().IsPlaying());
    // Together with the single Load, this shows that playback runs on without a break through the
    // change of parent.
    EXPECT_EQ(player().CallCount("Pause"), 0);
    EXPECT_EQ(player().CallCount(std::string("Load ") + kVideoUrl), 1);
    EXPECT_TRUE(video().isVideoPlaying);
}

TEST_F(FlatVideo, MarkerModeAttachesToTheFoundPage) {
    for (bool cloud : {false, true}) {
        // Cloud data attaches the content to the shared ImageTarget object; otherwise it goes on
        // the found page itself.
        AppManager::Instance->isCloudData = cloud;
        video().SetVideoOnMarker();
        EXPECT_EQ(content().parent(),
                  cloud ? &world.Object("ImageTarget").transform() : &page->transform());
        // Marker mode uses the container on the page, and the full-screen mode uses
        // mainSocialContainer, so the two are switched against each other.
        EXPECT_FALSE(world.Shown("VideoPlayManager.mainSocialContainer"));
        EXPECT_TRUE(world.Object("VideoPlayManager.socialContainer").activeSelf());
    }
}

// The player outlives scenes; a video does not outlive the scene whose controller loaded it.
TEST_F(FlatVideo, AVideoStopsWithTheSceneThatPlaysItOnResetOrLeavingTheScanner) {
    struct Case {
        const char* name;
        bool cylinder;
        const char* leave;
        const char* next_scene;
    };
    for (const Case& c :
         {Case{"flat, Reset", false, "AppManager.OnRestartButtonClick", "Main"},
          Case{"cylinder, markerless", true, "AppManager.GoToMarkerless", "GroundPlane"}}) {
        SCOPED_TRACE(c.name);
        const std::string url = c.cylinder ? "https://content.test/Video/can.mp4" : kVideoUrl;
        auto info = Record(url);
        if (c.cylinder) {
            info->isCylinder = true;
            cylinder().SetMarkerInfo(info);
        } else {
            video().SetMarkerInfo(info);
        }
        world.Advance(1.0);
        // Must hold before leaving, or the checks below would pass for a video that never started.
        ASSERT_TRUE(player().IsPlaying());
        world.Call(c.leave);
        world.Advance(0.5);
        ASSERT_TRUE(world.runtime().scenes().IsLoaded(c.next_scene));
        EXPECT_FALSE(player().IsPlaying());
        EXPECT_EQ(player().Url(), "");
        // Converting one side to std::string compares the text; two const char pointers would be
        // compared by address.
        if (c.next_scene == std::string("Main")) {
            EXPECT_FALSE(video().isVideoPlaying);
            // The page found again in the new scanner loads its video anew.
            video()._ImageRecoTarget =
                world.runtime().scenes().ActiveScene().CreateGameObject("page1");
            // The target was replaced just above because the page object of the old scene went
            // away with it, and the content needs a live parent.
            video().SetMarkerInfo(Record(url));
            world.Advance(1.0);
            // The player's call list spans both scenes, so it holds one Load from each.
            EXPECT_EQ(player().CallCount("Load " + url), 2);
            EXPECT_TRUE(player().IsPlaying());
        }
    }
}

}  // namespace
}  // namespace video_test

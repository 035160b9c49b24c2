// Cloud recognition end to end: the demo content server over TLS, a rendered mp4 of a page
// that only its cloud collection holds, the vision tracker asking the server while the
// scanner's cloud finder runs. The result arrives with its metadata, the app tracks it on the
// cloud template target, asks for the marker's info and plays its video.
#include <gtest/gtest.h>

#include "app/scenario/scenario_session.h"
#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/page_feed.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

TEST(CloudScanEndToEnd, APageOnlyTheServerKnowsIsRecognisedTrackedAndItsContentLoads) {
    DemoServer demo;
    server::ContentServer& content = demo.content;
    test_support::TempDir scratch;
    // Three seconds at 10 frames a second: the page slides in and is held.
    const std::string video = test_support::RenderSlidingPageFeed(
        {.name = "page_video_continue",
         .picture = DemoFolder() / "tenant/cloud/page_video_continue.jpg",
         .height = 28.22,
         .fps = 10,
         .seconds = 3,
         .from_x = -12,
         .distance = 40},
        scratch.Path() / "cloud-page.mp4");
    const std::string scenario = R"S({"name": "cloud-scan-from-video", "steps": [
        {"video": {"url": "{{content_server}}Video/page_video_loop.mp4", "ready_after": 0.5}},
        {"wait": 1.0},
        {"call": "MainMenu.LoadScanner"},
        {"wait": 2.0},
        {"camera": {"source": "file:)S" +
                                 video + R"S(", "fps": 10}},
        {"wait": 3.5},
        {"expect": {"log": "Metadata\tvideo|{{content_server}}Video/page_video_loop.mp4|1"}},
        {"expect": {"log": "Set cloud video url"}},
        {"expect": {"log": "AR tracker: tracking cloud page 'page_video_continue'"}},
        {"expect": {"request": "{{content_server}}/AppAPIV6.17/get-marker-info.php?marker_name=page_video_continue&ud_id="}},
        {"expect": {"log": "pre SetVideoOnMarker()"}},
        {"expect": {"video": "Load {{content_server}}Video/page_video_loop.mp4"}},
        {"wait": 1.0},
        {"expect": {"video": "Play"}},
        {"expect": {"log": "OnFirstFrame"}},
        {"expect": {"inactive": "AppManager.panel_Loading"}}
    ]})S";
    Transcript transcript;
    const RunResult result =
        PlayScenario(ParseScenario(scenario), SettingsFor(content), transcript, {});
    EXPECT_EQ(result.failed, 0) << transcript.Render(TranscriptFormat::Text);
    EXPECT_EQ(result.errors, 0) << transcript.Render(TranscriptFormat::Text);
    const auto poses = transcript.OfKind("pose");
    ASSERT_GE(poses.size(), 2u) << transcript.Render(TranscriptFormat::Text);
    // Only the cloud template target carries the page: no database page is seen in it.
    EXPECT_EQ(poses[0]->text.substr(0, 21), "ImageTarget DETECTED ");
    EXPECT_EQ(poses[1]->text.substr(0, 20), "ImageTarget TRACKED ");
}

}  // namespace
}  // namespace app

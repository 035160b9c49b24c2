// Cloud recognition end to end: the demo content server over TLS, a rendered mp4 of a page
// that only its cloud collection holds, the vision tracker asking the server while the
// scanner's cloud finder runs. The result arrives with its metadata, the app tracks it on the
// cloud template target, asks for the marker's info and plays its video.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "app/scenario/scenario_session.h"
#include "server/content_server.h"
#include "tests/e2e/demo_server.h"
#include "tests/support/tls_test_server.h"
#include "tools/feed/feed_renderer.h"

namespace app {
namespace {

// Three seconds at 10 frames a second: the page slides in and is held.
std::string RenderCloudPageFeed(const std::filesystem::path& folder) {
    lumora::feed::FeedScript script;
    script.width = 480;
    script.height = 360;
    script.fps = 10;
    script.seconds = 3;
    lumora::feed::FeedPage page;
    page.name = "page_video_continue";
    page.picture = cv::imread((DemoFolder() / "tenant/cloud/page_video_continue.jpg").string());
    page.width = 20;
    page.height = 28.22;
    page.keys = {{0.0, -12, 0, 40}, {0.5, 0, 0, 40}, {3.0, 1, 0, 40, 10}};
    script.pages.push_back(std::move(page));
    const lumora::feed::FeedRenderer renderer(script);
    const std::string video = (folder / "cloud-page.mp4").string();
    EXPECT_EQ(lumora::feed::WriteFeed(renderer, video, (folder / "truth.jsonl").string()), "");
    return video;
}

TEST(CloudScanEndToEnd, APageOnlyTheServerKnowsIsRecognisedTrackedAndItsContentLoads) {
    test_support::TempDir server_data;
    test_support::TempDir scratch;
    server::ContentServer content(
        {.content_dir = DemoFolder() / "tenant", .data_dir = server_data.Path()});
    content.Start();
    const std::string video = RenderCloudPageFeed(scratch.Path());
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
        {"expect": {"log": "pre SetVideoOnMarker()"}}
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

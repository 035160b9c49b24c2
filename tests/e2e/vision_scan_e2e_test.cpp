// A scan from a recorded video, end to end: the demo content server over TLS, a rendered mp4
// of a demo page coming into view, the vision tracker on it. The page appears, the app calls
// OnTrackingFound, asks for the marker's info and loads its video; the transcript gets a pose
// event at each status change and --poses one line per frame.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/scenario/scenario_session.h"
#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/page_feed.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

TEST(VisionScanEndToEnd, APageInAVideoIsFoundAndItsMarkerVideoLoads) {
    DemoServer demo;
    server::ContentServer& content = demo.content;
    test_support::TempDir scratch;
    // Two seconds at 15 frames a second: the page slides in and is held.
    const std::string video = test_support::RenderSlidingPageFeed(
        {.name = "page_video_loop",
         .picture = DemoFolder() / "devdb/pages/page_video_loop.png",
         .height = 28.28,
         .fps = 15,
         .seconds = 2,
         .from_x = -60,
         .distance = 55},
        scratch.Path() / "page.mp4");
    const std::string scenario = R"({"name": "scan-from-video", "steps": [
        {"video": {"url": "{{content_server}}Video/page_video_loop.mp4", "ready_after": 0.5}},
        {"wait": 1.0},
        {"call": "MainMenu.LoadScanner"},
        {"wait": 2.0},
        {"camera": {"source": "file:)" +
                                 video + R"(", "fps": 15}},
        {"wait": 1.5},
        {"target": "page_video_loop", "status": "NO_POSE"},
        {"wait": 1.0},
        {"expect": {"log": "OnTrackingFound: page_video_loop"}},
        {"expect": {"request": "{{content_server}}/AppAPIV6.17/get-marker-info.php?marker_name=page_video_loop&ud_id="}},
        {"expect": {"video": "Load {{content_server}}Video/page_video_loop.mp4"}}
    ]})";
    Transcript transcript;
    RunnerOptions options;
    options.poses_file = (scratch.Path() / "poses.jsonl").string();
    const RunResult result =
        PlayScenario(ParseScenario(scenario), SettingsFor(content), transcript, options);
    // Every expectation holds; the one error is the scripted target step, refused while the
    // camera runs (the feed ends after its 2 s).
    EXPECT_EQ(result.failed, 0) << transcript.Render(TranscriptFormat::Text);
    EXPECT_EQ(result.errors, 1);
    const auto errors = transcript.OfKind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front()->text.find("a camera feed is running"), std::string::npos);

    const auto poses = transcript.OfKind("pose");
    ASSERT_GE(poses.size(), 2u) << transcript.Render(TranscriptFormat::Text);
    EXPECT_EQ(poses[0]->fields.at("status"), "DETECTED");
    EXPECT_EQ(poses[1]->fields.at("status"), "TRACKED");

    std::ifstream lines(options.poses_file);
    std::string line;
    int count = 0;
    int with_page = 0;
    while (std::getline(lines, line)) {
        const auto frame = nlohmann::json::parse(line);
        EXPECT_EQ(frame.at("frame").get<int>(), count);
        ++count;
        with_page += !frame.at("targets").empty();
    }
    EXPECT_EQ(count, 30);  // the whole feed was shown within the wait
    EXPECT_GT(with_page, 20);
}

}  // namespace
}  // namespace app

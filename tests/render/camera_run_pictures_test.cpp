// What a run with a camera step shows: the camera's frame of that moment behind, and the page's
// video where the tracker reports the page, not at the scripted desk's fixed place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "app/scenario/scenario_session.h"
#include "platform/host/picture_decoder.h"
#include "render/pictures.h"
#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/files.h"
#include "tests/support/page_feed.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using Point = std::array<double, 2>;

platform::Picture ReadPicture(const fs::path& file) {
    const std::string bytes = test_support::ReadFile(file);
    const auto decoded = platform::DecodePicture(std::as_bytes(std::span(bytes)), {});
    EXPECT_TRUE(decoded.Ok()) << file << ": " << decoded.error;
    return decoded.picture;
}

// Inside the convex quadrilateral (corners in order, either winding), or within `margin` pixels
// of its edges.
bool InsideQuad(const std::array<Point, 4>& quad, double x, double y, double margin) {
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& a = quad[i];
        const Point& b = quad[(i + 1) % 4];
        const double ex = b[0] - a[0];
        const double ey = b[1] - a[1];
        const double cross = ex * (y - a[1]) - ey * (x - a[0]);
        const double distance = cross / std::hypot(ex, ey);
        const int side = distance > 0 ? 1 : -1;
        if (std::abs(distance) <= margin)
            continue;
        if (sign != 0 && side != sign)
            return false;
        sign = side;
    }
    return true;
}

double QuadArea(const std::array<Point, 4>& quad) {
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i)
        twice += quad[i][0] * quad[(i + 1) % 4][1] - quad[(i + 1) % 4][0] * quad[i][1];
    return std::abs(twice) / 2;
}

TEST(CameraRunPictures, TheVideoLiesInsideThePageTheTrackerReports) {
    test_support::TempDir server_data;
    test_support::TempDir scratch;
    server::ContentServer content(
        {.content_dir = DemoFolder() / "tenant", .data_dir = server_data.Path()});
    content.Start();
    // The page slides in from the left in half a second, is held and turns a little; the feed
    // lasts past the snapshot.
    const std::string video = test_support::RenderSlidingPageFeed(
        {.name = "page_video_loop",
         .picture = DemoFolder() / "devdb/pages/page_video_loop.png",
         .height = 28.28,
         .fps = 15,
         .seconds = 4,
         .from_x = -60,
         .distance = 55},
        scratch.Path() / "page.mp4");
    const std::string scenario = R"({"name": "camera-run", "steps": [
        {"video": {"url": "{{content_server}}Video/page_video_loop.mp4", "ready_after": 0.5}},
        {"wait": 1.0},
        {"call": "MainMenu.LoadScanner"},
        {"call": "RegForm.closeForm"},
        {"call": "Panel_LOGIN.HidePanel"},
        {"wait": 1.0},
        {"camera": {"source": "file:)" +
                                 video + R"(", "fps": 15}},
        {"wait": 2.5},
        {"expect": {"video": "Load {{content_server}}Video/page_video_loop.mp4"}},
        {"snapshot": "page"}
    ]})";
    Transcript transcript;
    RunnerOptions options;
    options.poses_file = (scratch.Path() / "poses.jsonl").string();
    options.capture.frames_dir = scratch.Path() / "frames";
    const RunResult result =
        PlayScenario(ParseScenario(scenario), SettingsFor(content), transcript, options);
    ASSERT_TRUE(result.Passed()) << transcript.Render(TranscriptFormat::Text);

    // Where the tracker saw the page in the last frame it processed, in the camera's pixels.
    std::ifstream lines(options.poses_file);
    std::string line;
    std::string last;
    while (std::getline(lines, line))
        last = line;
    const auto frame = nlohmann::json::parse(last);
    ASSERT_EQ(frame.at("targets").size(), 1u) << last;
    const auto& target = frame.at("targets").at(0);
    ASSERT_EQ(target.at("name"), "page_video_loop");
    ASSERT_EQ(target.at("status"), "TRACKED");

    fs::path picture_file;
    for (const auto& entry : fs::directory_iterator(options.capture.frames_dir))
        if (entry.path().filename().string().ends_with("-page.png"))
            picture_file = entry.path();
    ASSERT_FALSE(picture_file.empty());
    const platform::Picture picture = ReadPicture(picture_file);
    ASSERT_EQ(picture.width, options.capture.frame_size.x);
    ASSERT_EQ(picture.height, options.capture.frame_size.y);

    // The 480 x 360 camera frame fills the portrait screen, cropped at the sides.
    const double scale = std::max(picture.width / 480.0, picture.height / 360.0);
    const double offset_x = (picture.width - 480.0 * scale) / 2;
    const double offset_y = (picture.height - 360.0 * scale) / 2;
    std::array<Point, 4> page{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& corner = target.at("corners").at(i);
        page[i] = {corner.at(0).get<double>() * scale + offset_x,
                   corner.at(1).get<double>() * scale + offset_y};
    }

    // The scripted player's frames are a field of one colour: count where it shows.
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                 static_cast<std::size_t>(x)) *
                4;
            const std::uint8_t* p = &picture.rgba[at];
            bool video_pixel = true;
            for (int c = 0; c < 3; ++c)
                video_pixel =
                    video_pixel && std::abs(int{p[c]} - int{render::kVideoTestColour[c]}) < 24;
            if (!video_pixel)
                continue;
            if (InsideQuad(page, x + 0.5, y + 0.5, 4.0))
                ++inside;
            else
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, QuadArea(page) * 0.2) << "the video hardly shows on the page";
}

}  // namespace
}  // namespace app

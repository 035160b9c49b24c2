// Detection of a small page seen steeply: its corners are found where they are, not where a
// fit to one cluster of matches extrapolates them.

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "tests/vision/detector_database.h"
#include "tools/feed/feed_renderer.h"

namespace vision_test {
namespace {

TEST(PageDetector, ASmallPageSeenSteeplyHasItsCornersWhereTheyAre) {
    const DetectorDatabase database("steep_page_", 6);
    const vision::Camera camera = CameraOf640();
    struct View {
        double x, y, z, yaw, pitch, roll;
    };
    // Pages about a tenth of the 640x480 frame, turned and tilted.
    const std::vector<View> views = {
        {-8, 5, 95, 40, -25, 120}, {10, -6, 90, -42, 20, -60}, {0, 0, 100, 35, 30, 170},
        {6, 8, 92, -38, -28, 35},  {-5, -4, 98, 44, 10, -150}, {3, -7, 94, -30, 30, 80},
    };
    for (std::size_t v = 0; v < views.size(); ++v) {
        const View& at = views[v];
        lumora::feed::FeedScript script;
        script.seconds = 0.1;
        lumora::feed::FeedPage page;
        page.name = database.Name(2);
        page.picture = database.pictures[2];
        page.keys = {{0, at.x, at.y, at.z, at.yaw, at.pitch, at.roll},
                     {1, at.x, at.y, at.z, at.yaw, at.pitch, at.roll}};
        script.pages.push_back(page);
        const auto frame = lumora::feed::FeedRenderer(script).Render(0);
        ASSERT_EQ(frame.truth.size(), 1u) << v;
        cv::Mat grey;
        cv::cvtColor(frame.image, grey, cv::COLOR_BGR2GRAY);
        const auto found = vision::DetectPages(grey, database.index, database.pages, camera, {});
        ASSERT_EQ(found.size(), 1u) << v;
        EXPECT_EQ(found[0].page, 2) << v;
        double worst = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            worst = std::max(
                worst,
                std::hypot(double{found[0].fit.corners[i].x} - frame.truth[0].corners[i][0],
                           double{found[0].fit.corners[i].y} - frame.truth[0].corners[i][1]));
        }
        // Fitted to the first matches alone, two of these views were 10 pixels off.
        EXPECT_LT(worst, 8.0) << v;
    }
}

}  // namespace
}  // namespace vision_test

// Detection of a small page seen steeply: its corners are found where they are, not where a
// fit to one cluster of matches extrapolates them.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "platform/host/vision/page_detector.h"
#include "platform/host/vision/page_index.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_database.h"

namespace vision_test {
namespace {

namespace vision = platform::vision;

struct SmallDatabase {
    std::vector<cv::Mat> pictures;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> pages;
    vision::PageIndex index;

    SmallDatabase() {
        std::vector<const vision::PageFeatures*> pointers;
        for (int i = 0; i < 6; ++i) {
            pictures.push_back(lumora::feed::PagePicture("steep_page_" + std::to_string(i)));
            features.push_back(vision::ExtractPageFeatures(pictures.back()));
        }
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            vision::TargetModel model;
            model.picture = pictures[i].size();
            model.width = 20.f;
            model.height = 28.28f;
            pages.push_back({&features[i], model});
            pointers.push_back(&features[i]);
        }
        index.Build(pointers);
    }
};

TEST(PageDetector, ASmallPageSeenSteeplyHasItsCornersWhereTheyAre) {
    const SmallDatabase database;
    const double fy = 240.0 / std::tan(std::numbers::pi / 6);
    const vision::Camera camera{cv::Matx33d(fy, 0, 320, 0, fy, 240, 0, 0, 1), {}};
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
        page.name = "steep_page_2";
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

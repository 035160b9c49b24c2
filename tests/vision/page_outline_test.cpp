// Pinning a page's corners to the paper's edges: corners a few pixels off (as a fit to print
// in one part of the page leaves them) come onto the page's outline on a textured desk, under
// motion blur and with a hand over part of a side; a desk as light as the paper shows no edge
// and moves nothing.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/vision/page_in_frame.h"
#include "tests/vision/real_page_database.h"
#include "vision/page_outline.h"

namespace {

using vision_test::Frame;
using vision_test::PageInFrame;
using vision_test::RealPageDatabase;

vision::Corners CornersOf(cv::Size picture, const cv::Matx33d& h) {
    const std::vector<cv::Point2f> outline = vision::OutlineIn(picture, h);
    vision::Corners corners{};
    std::copy(outline.begin(), outline.end(), corners.begin());
    return corners;
}

double WorstGap(const vision::Corners& a, const vision::Corners& b) {
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, static_cast<double>(cv::norm(a[i] - b[i])));
    return worst;
}

// Each corner moved by its own few pixels: the quad is bent, not just shifted.
vision::Corners Bent(vision::Corners corners) {
    const std::array<cv::Point2f, 4> moves = {cv::Point2f(2.5f, -1.5f), cv::Point2f(-1, 3),
                                              cv::Point2f(-3, -2), cv::Point2f(1.5f, 2)};
    for (std::size_t i = 0; i < 4; ++i)
        corners[i] += moves[i];
    return corners;
}

TEST(PageOutline, BentCornersComeOntoThePapersEdges) {
    const auto& db = RealPageDatabase::Get();
    ASSERT_FALSE(db.grey.empty());
    const cv::Mat& page = db.grey[0];
    const cv::Matx33d h = PageInFrame(page.size());
    // Warped as OpenCV warps, the paper spans from half a picture pixel before its first
    // pixel's centre to half a pixel before its width.
    const vision::Corners truth =
        CornersOf(page.size(), h * cv::Matx33d(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1));

    cv::Mat blurred = Frame(page, h);
    cv::filter2D(blurred, blurred, -1, cv::Mat::ones(1, 7, CV_32F) / 7.0);
    // A hand over a quarter of the page's right side, from outside the page.
    cv::Mat handed = Frame(page, h);
    const cv::Point2f from = truth[1] + (truth[2] - truth[1]) * 0.3f;
    const cv::Point2f to = truth[1] + (truth[2] - truth[1]) * 0.55f;
    const cv::Point2f out = (truth[1] - truth[0]) * 0.3f;
    std::vector<cv::Point> hand = {from - out * 0.2f, to - out * 0.2f, to + out, from + out};
    cv::fillConvexPoly(handed, hand, cv::Scalar(70));

    struct Case {
        const char* what;
        cv::Mat frame;
        double within;  // pixels
    };
    const std::vector<Case> cases = {
        {"a page on a textured desk", Frame(page, h), 0.35},
        {"a 7 px motion blur", blurred, 0.6},
        {"a hand over a quarter of a side", handed, 0.5},
    };
    const vision::Corners start = Bent(CornersOf(page.size(), h));
    ASSERT_GT(WorstGap(start, truth), 3.0);
    for (const auto& c : cases) {
        const auto refined = vision::RefineOutline(c.frame, start);
        ASSERT_TRUE(refined.has_value()) << c.what;
        EXPECT_LT(WorstGap(*refined, truth), c.within) << c.what;
    }
}

TEST(PageOutline, ADeskAsLightAsThePaperShowsNoEdge) {
    const auto& db = RealPageDatabase::Get();
    ASSERT_FALSE(db.grey.empty());
    const cv::Mat& page = db.grey[0];
    const cv::Matx33d h = PageInFrame(page.size());
    cv::Mat frame(480, 640, CV_8U, cv::Scalar(page.at<unsigned char>(2, 2)));
    cv::warpPerspective(page, frame, cv::Mat(h), frame.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    EXPECT_FALSE(vision::RefineOutline(frame, Bent(CornersOf(page.size(), h))).has_value());
}

}  // namespace

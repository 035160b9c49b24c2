// Aligning a fit with the picture on real printed pages: a fit a few pixels off is pulled onto
// the page to a fraction of a pixel, under falling-off light, a hand over a quarter of the
// page and motion blur; a page covered all over, or another page where the fit says, gives
// no alignment rather than a wrong one.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/vision/page_in_frame.h"
#include "tests/vision/real_page_database.h"
#include "vision/picture_align.h"
#include "vision/target_geometry.h"

namespace {

using vision_test::Frame;
using vision_test::PageInFrame;
using vision_test::PyramidOf;
using vision_test::RealPageDatabase;

// The largest distance between the picture's corners mapped by `a` and by `b`.
double CornerGap(cv::Size picture, const cv::Matx33d& a, const cv::Matx33d& b) {
    const std::vector<cv::Point2f> by_a = vision::OutlineIn(picture, a);
    const std::vector<cv::Point2f> by_b = vision::OutlineIn(picture, b);
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, static_cast<double>(cv::norm(by_a[i] - by_b[i])));
    return worst;
}

// `h` moved by (dx, dy) frame pixels and turned by `degrees` about the frame's centre.
cv::Matx33d Off(const cv::Matx33d& h, double dx, double dy, double degrees) {
    const double a = degrees * CV_PI / 180;
    const cv::Matx33d about(1, 0, 320, 0, 1, 240, 0, 0, 1);
    const cv::Matx33d turn(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1);
    const cv::Matx33d back(1, 0, -320, 0, 1, -240, 0, 0, 1);
    const cv::Matx33d shift(1, 0, dx, 0, 1, dy, 0, 0, 1);
    return shift * about * turn * back * h;
}

// Covers the part of the page (in picture pixels) that `h` puts in the frame with flat grey.
void Cover(cv::Mat& frame, const cv::Matx33d& h, cv::Rect2f part) {
    std::vector<cv::Point2f> corners = {
        part.tl(), {part.x + part.width, part.y}, part.br(), {part.x, part.y + part.height}};
    std::vector<cv::Point2f> quad;
    cv::perspectiveTransform(corners, quad, cv::Mat(h));
    cv::fillConvexPoly(frame, std::vector<cv::Point>(quad.begin(), quad.end()), cv::Scalar(150));
}

TEST(PictureAlign, AFitAFewPixelsOffIsPulledOntoThePageUnderLightAHandAndBlur) {
    const auto& db = RealPageDatabase::Get();
    ASSERT_FALSE(db.grey.empty());
    const cv::Mat& page = db.grey[0];
    const cv::Matx33d h = PageInFrame(page.size());
    const auto width = static_cast<float>(page.cols);
    const auto height = static_cast<float>(page.rows);

    cv::Mat lit = Frame(page, h);
    for (int x = 0; x < lit.cols; ++x)
        lit.col(x) *= 1.0 - 0.55 * x / lit.cols;
    Cover(lit, h, {0, 0, width / 2, height / 2});
    cv::Mat blurred = Frame(page, h);
    const cv::Mat streak = cv::Mat::ones(1, 7, CV_32F) / 7.0;
    cv::filter2D(blurred, blurred, -1, streak);

    struct Case {
        const char* what;
        cv::Mat frame;
        cv::Matx33d start;
        int reach;
        double within;  // pixels
    };
    const std::vector<Case> cases = {
        {"a fit 5 px off and turned a degree", Frame(page, h), Off(h, 5, -4, 1), 8, 0.25},
        {"falling-off light and a hand over a quarter", lit, Off(h, -3, 4, -0.5), 8, 0.8},
        {"a 7 px motion blur", blurred, Off(h, 4, 2, 0.5), 8, 2.0},
        {"a fit 14 px off, carried by the last motion", Frame(page, h), Off(h, 14, -6, 0), 16,
         0.25},
    };
    for (const auto& c : cases) {
        vision::PictureAlign align(page);
        ASSERT_GT(CornerGap(page.size(), c.start, h), 3.0) << c.what;
        const auto aligned = align.Align(PyramidOf(c.frame), c.start, c.reach);
        ASSERT_TRUE(aligned.has_value()) << c.what;
        EXPECT_LT(CornerGap(page.size(), aligned->homography, h), c.within) << c.what;
    }
}

TEST(PictureAlign, APageCoveredAllOverOrAnotherPageGivesNoAlignment) {
    const auto& db = RealPageDatabase::Get();
    ASSERT_GE(db.grey.size(), 2u);
    const cv::Mat& page = db.grey[0];
    const cv::Matx33d h = PageInFrame(page.size());
    cv::Mat covered = Frame(page, h);
    Cover(covered, h, {0, 0, static_cast<float>(page.cols), static_cast<float>(page.rows)});
    const cv::Mat other = Frame(db.grey[1], PageInFrame(db.grey[1].size()));
    vision::PictureAlign align(page);
    EXPECT_FALSE(align.Align(PyramidOf(covered), Off(h, 3, 3, 0)).has_value());
    EXPECT_FALSE(align.Align(PyramidOf(other), Off(h, 3, 3, 0)).has_value());
}

}  // namespace

// The picture check on real printed pages: a right fit agrees with the frame under falling-off
// light and a hand over a quarter of the page; a fit off the page, or the picture of another
// page where the fit says, or a hand over all of it, does not; blank paper tells nothing.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tests/vision/page_in_frame.h"
#include "tests/vision/real_page_database.h"
#include "vision/picture_check.h"

namespace {

using vision_test::Frame;
using vision_test::PageInFrame;
using vision_test::PyramidOf;
using vision_test::RealPageDatabase;

TEST(PictureCheck, ARightFitAgreesUnderUnevenLightAndAHandAndAWrongOneDoesNot) {
    const auto& db = RealPageDatabase::Get();
    ASSERT_GE(db.grey.size(), 2u);
    const cv::Mat& page = db.grey[0];
    const cv::Matx33d h = PageInFrame(page.size());

    cv::Mat lit = Frame(page, h);
    // Light falling off to under half across the frame, and a flat hand over a quarter of
    // the page (its top-left, where the fit puts it).
    for (int x = 0; x < lit.cols; ++x)
        lit.col(x) *= 1.0 - 0.55 * x / lit.cols;
    const float half_width = static_cast<float>(page.cols) / 2;
    const float half_height = static_cast<float>(page.rows) / 2;
    std::vector<cv::Point2f> quarter_picture = {
        {0, 0}, {half_width, 0}, {half_width, half_height}, {0, half_height}};
    std::vector<cv::Point2f> quarter;
    cv::perspectiveTransform(quarter_picture, quarter, cv::Mat(h));
    std::vector<cv::Point> hand(quarter.begin(), quarter.end());
    cv::fillConvexPoly(lit, hand, cv::Scalar(150));

    cv::Mat covered = Frame(page, h);
    std::vector<cv::Point2f> whole;
    cv::perspectiveTransform(
        std::vector<cv::Point2f>{
            {0, 0}, {2 * half_width, 0}, {2 * half_width, 2 * half_height}, {0, 2 * half_height}},
        whole, cv::Mat(h));
    cv::fillConvexPoly(covered, std::vector<cv::Point>(whole.begin(), whole.end()),
                       cv::Scalar(150));
    const cv::Matx33d beside = cv::Matx33d(1, 0, 90, 0, 1, 40, 0, 0, 1) * h;
    struct Case {
        const char* what;
        cv::Mat frame;
        cv::Matx33d fit;
        bool agrees;
    };
    const std::vector<Case> cases = {
        {"the page where the fit says", Frame(page, h), h, true},
        {"falling-off light, a hand over a quarter", lit, h, true},
        {"a hand over all of it", covered, h, false},
        {"the fit a third of the page beside it", Frame(page, h), beside, false},
        {"another page where the fit says", Frame(db.grey[1], PageInFrame(db.grey[1].size())), h,
         false},
    };
    for (const auto& c : cases) {
        vision::PictureCheck check(page);
        const auto score = check.Agreement(PyramidOf(c.frame), c.fit);
        ASSERT_TRUE(score.has_value()) << c.what;
        EXPECT_EQ(*score >= vision::kMinAgreement, c.agrees) << c.what << ": " << *score;
    }
}

TEST(PictureCheck, BlankPaperOrAPageOutsideTheFrameTellsNothing) {
    const cv::Mat blank(512, 400, CV_8U, cv::Scalar(235));
    const cv::Matx33d h = PageInFrame(blank.size());
    vision::PictureCheck check(blank);
    EXPECT_FALSE(check.Agreement(PyramidOf(Frame(blank, h)), h).has_value());

    const auto& page = RealPageDatabase::Get().grey[0];
    vision::PictureCheck on_page(page);
    const cv::Matx33d outside = cv::Matx33d(1, 0, 2000, 0, 1, 0, 0, 0, 1) * h;
    EXPECT_FALSE(on_page.Agreement(PyramidOf(Frame(page, h)), outside).has_value());
}

}  // namespace

// A page's quality score and warnings, on a printed-like page and the weak pages authors make
// of such pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "server/pages/page_quality.h"
#include "tests/support/weak_pages.h"
#include "tools/feed/page_art.h"

namespace server_test {
namespace {

// Rates drawn pages with server::RatePage and checks the score, the warnings and the lookalike
// name that come back. Pages are drawn in colour from a seed string and turned grey first, and no
// two tests share a seed. The limits 70 and 30 recur: a good page reaches 70, the weakest stay
// under 30, and a lookalike may not exceed 30. The last test hands a rating on to FeaturePicture
// and inspects the pixels it draws.
cv::Mat Grey(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat PrintedPage(const std::string& seed) {
    return Grey(lumora::feed::MakePageArt(seed));
}

bool Warns(const server::PageQuality& quality, const std::string& warning) {
    return std::find(quality.warnings.begin(), quality.warnings.end(), warning) !=
           quality.warnings.end();
}

TEST(PageQuality, APrintedPageScoresHighWithoutWarnings) {
    const auto quality = server::RatePage(PrintedPage("quality_a"), {});
    EXPECT_GE(quality.score, 70);
    // front() is evaluated only when the expectation fails, and then the list holds at least one
    // warning to show.
    EXPECT_TRUE(quality.warnings.empty()) << quality.warnings.front();
    EXPECT_TRUE(quality.lookalike.empty());
}

TEST(PageQuality, WeakPagesScoreLowWithTheirWarning) {
    const cv::Mat page = PrintedPage("quality_b");
    struct Case {
        const char* what;
        cv::Mat picture;
        const char* warning;
    };
    for (const Case& c : {Case{"header only", test_support::HeaderOnly(page), "large empty areas"},
                          Case{"tiled", test_support::Tiled(page), "repeated pattern"},
                          Case{"blank", cv::Mat(page.size(), CV_8U, cv::Scalar(250)),
                               "too little detail: the page has few features"}}) {
        SCOPED_TRACE(c.what);
        const auto quality = server::RatePage(c.picture, {});
        EXPECT_LT(quality.score, 30);
        EXPECT_TRUE(Warns(quality, c.warning));
    }
    // A faded page only has to miss the 70 that a good page reaches; no warning text is demanded
    // of it.
    EXPECT_LT(server::RatePage(test_support::Faded(page), {}).score, 70);
}

TEST(PageQuality, APageTheTrackerWouldTakeForAPublishedOneNamesIt) {
    const cv::Mat page = PrintedPage("quality_c");
    const cv::Mat other_picture = PrintedPage("quality_d");
    const vision::PageFeatures other = vision::ExtractPageFeatures(other_picture);
    cv::Mat reprint;  // the same page, scanned again a little smaller
    // The empty Size makes OpenCV work out the new size from the two factors, so 1000 pixels
    // become 800.
    cv::resize(page, reprint, cv::Size(), 0.8, 0.8, cv::INTER_AREA);
    const vision::PageFeatures same = vision::ExtractPageFeatures(reprint);
    const server::PageCollection with_it(
        {{"other", &other, other_picture.size()}, {"chapter 2 page 4", &same, reprint.size()}});
    const auto quality = server::RatePage(page, &with_it);
    EXPECT_EQ(quality.lookalike, "chapter 2 page 4");
    EXPECT_TRUE(Warns(quality, "looks like page chapter 2 page 4 already in the database"));
    EXPECT_LE(quality.score, 30);

    // The same page is rated again without its reprint: a score above 30 shows that the match, not
    // the page itself, held it down.
    const server::PageCollection without_it({{"other", &other, other_picture.size()}});
    const auto alone = server::RatePage(page, &without_it);
    EXPECT_TRUE(alone.lookalike.empty());
    EXPECT_GT(alone.score, 30);
}

TEST(PageQuality, TheFeaturePictureMarksEachFeatureOnThePage) {
    const cv::Mat page = PrintedPage("quality_e");
    const auto quality = server::RatePage(page, {});
    const cv::Mat picture = server::FeaturePicture(page, quality);
    ASSERT_EQ(picture.size(), page.size());
    ASSERT_EQ(picture.type(), CV_8UC3);
    // Every feature's place carries a mark's colour: green, or red where it has a twin.
    int marked = 0;
    for (const auto& point : quality.page_features.keypoints) {
        // The pixel tested lies one radius to the right of the feature, so this formula has to
        // agree with the size of the drawn mark: a longest side of 1000 gives 5, and one under 600
        // gives 2.
        const int radius = std::max(2, std::max(page.cols, page.rows) / 200);
        const cv::Point on_ring(static_cast<int>(std::lround(point.pt.x)) + radius,
                                static_cast<int>(std::lround(point.pt.y)));
        if (on_ring.x >= picture.cols) {
            continue;
        }
        const auto bgr = picture.at<cv::Vec3b>(on_ring);
        // Channels are in BGR order and equal in a grey pixel, so a lead of more than 60 over blue
        // means green or red.
        marked += bgr[1] > bgr[0] + 60 || bgr[2] > bgr[0] + 60;
    }
    // With 500 features more than 400 must be marked. Those skipped at the right edge still count
    // in the total and use up part of that tolerance.
    EXPECT_GT(marked, static_cast<int>(quality.page_features.keypoints.size()) * 8 / 10);
}

}  // namespace
}  // namespace server_test

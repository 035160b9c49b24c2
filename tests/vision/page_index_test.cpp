// Detection over a database indexed by words, the path a large device database takes: the
// page in view is found where it is, a page already followed is not found again, the same
// pages give the same index and so the same detections, and a page joining keeps the
// vocabulary.

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "tests/vision/detector_database.h"
#include "tools/feed/feed_renderer.h"

namespace vision_test {
namespace {

// A small database that takes the word path a large one does.
struct WordDatabase : DetectorDatabase {
    explicit WordDatabase(int count, int indexed = -1)
        : DetectorDatabase("word_page_", count, indexed, /*word_pages=*/1) {}
};

// A 640x480 frame showing page `shown` turned and tilted, and where its corners are.
lumora::feed::RenderedFrame ViewOf(const WordDatabase& database, int shown) {
    lumora::feed::FeedScript script;
    script.width = 640;
    script.height = 480;
    script.seconds = 0.1;
    lumora::feed::FeedPage page;
    page.name = database.Name(shown);
    page.picture = database.pictures[static_cast<std::size_t>(shown)];
    page.width = 20.0;
    page.height = 28.28;
    page.keys = {{0, 1, -1, 45, 20, 10, 15}, {1, 1, -1, 45, 20, 10, 15}};
    script.pages.push_back(page);
    return lumora::feed::FeedRenderer(script).Render(0);
}

TEST(PageIndexByWords, ThePageInViewIsFoundWhereItIsAndOnlyOnce) {
    const WordDatabase database(8);
    ASSERT_TRUE(database.index.IndexesWords());
    const auto frame = ViewOf(database, 5);
    ASSERT_EQ(frame.truth.size(), 1u);
    cv::Mat grey;
    cv::cvtColor(frame.image, grey, cv::COLOR_BGR2GRAY);

    const auto found = vision::DetectPages(grey, database.index, database.pages, CameraOf640(), {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].page, 5);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(found[0].fit.corners[i].x, frame.truth[0].corners[i][0], 4.0) << i;
        EXPECT_NEAR(found[0].fit.corners[i].y, frame.truth[0].corners[i][1], 4.0) << i;
    }
    // A page the tracker already follows is not looked for, and no other page takes its place.
    EXPECT_TRUE(
        vision::DetectPages(grey, database.index, database.pages, CameraOf640(), {5}).empty());
    // Rebuilt from the same pages, the index finds the page at exactly the same place.
    const WordDatabase again(8);
    const auto repeated = vision::DetectPages(grey, again.index, again.pages, CameraOf640(), {});
    ASSERT_EQ(repeated.size(), 1u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(repeated[0].fit.corners[i], found[0].fit.corners[i]) << i;
}

TEST(PageIndexByWords, APageJoiningKeepsTheVocabularyAndIsFoundAndAFarLargerSetTrainsItsOwn) {
    WordDatabase database(20, 8);
    const std::string trained = database.index.VocabularyInUse()->Serialise();
    // A ninth page joins, as a page recognised in the cloud does.
    database.Index(9);
    EXPECT_EQ(database.index.VocabularyInUse()->Serialise(), trained);
    const auto frame = ViewOf(database, 8);
    cv::Mat grey;
    cv::cvtColor(frame.image, grey, cv::COLOR_BGR2GRAY);
    const auto found = vision::DetectPages(grey, database.index, database.pages, CameraOf640(), {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].page, 8);
    // More than twice the descriptors: a vocabulary of their own.
    database.Index(20);
    EXPECT_NE(database.index.VocabularyInUse()->Serialise(), trained);
}

}  // namespace
}  // namespace vision_test

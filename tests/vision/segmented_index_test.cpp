// The cloud's index on disk: pages added in batches are found as one index, a page added again
// under its name replaces the earlier one, the positions and shapes read back as written, and
// a damaged or foreign segment is left out rather than read; its two-pass scoring ranks pages
// as a full tally of every page's votes does.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/vision/random_descriptors.h"
#include "vision/segmented_index.h"
#include "vision/word_index.h"

namespace vision_test {
namespace {

vision::SegmentPage Page(const std::string& name, std::uint32_t seed, std::size_t points = 120) {
    vision::SegmentPage page{name, {300, 400}, {}};
    page.features.descriptors = RandomDescriptors(points, seed);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < points; ++i) {
        page.features.points.emplace_back(static_cast<float>(rng() % 300),
                                          static_cast<float>(rng() % 400));
        page.features.shapes.push_back(
            {static_cast<std::uint8_t>(rng() & 255), static_cast<std::uint8_t>(80 + rng() % 20)});
    }
    return page;
}

// The page the index names first for a frame holding `page`'s own descriptors.
std::string FirstNamed(const vision::SegmentedIndex& index, const vision::SegmentPage& page) {
    const auto frame = index.Prepare(page.features.descriptors, page.features.shapes);
    const auto candidates = index.Candidates(frame, 1);
    return candidates.empty() ? "none" : std::string(index.NameOf(candidates[0].page));
}

class SegmentedIndexTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("lumora-segmented-" + std::to_string(::getpid()));
    std::shared_ptr<const vision::Vocabulary> vocabulary_ =
        std::make_shared<const vision::Vocabulary>(
            vision::Vocabulary::Train(RandomDescriptors(4000, 99)));
};

TEST_F(SegmentedIndexTest, BatchesAnswerAsOneIndexAndALaterPageReplacesItsName) {
    vision::SegmentedIndex::Add(folder_, *vocabulary_, {Page("a", 1), Page("b", 2)});
    vision::SegmentedIndex::Add(folder_, *vocabulary_, {Page("c", 3), Page("a", 4)});
    const auto index = vision::SegmentedIndex::Open(folder_, vocabulary_);
    ASSERT_EQ(index.PageCount(), 4);
    EXPECT_FALSE(index.Shown(0));  // "a" of the first batch, replaced
    EXPECT_EQ(FirstNamed(index, Page("b", 2)), "b");
    EXPECT_EQ(FirstNamed(index, Page("c", 3)), "c");
    EXPECT_EQ(FirstNamed(index, Page("a", 4)), "a");
    const auto frame =
        index.Prepare(Page("a", 1).features.descriptors, Page("a", 1).features.shapes);
    for (const auto& candidate : index.Candidates(frame, 4))
        EXPECT_NE(candidate.page, 0) << "a replaced page is never a candidate";

    // Matches pair each descriptor with itself, whose position reads back within a pixel.
    const vision::SegmentPage c = Page("c", 3);
    const auto c_frame = index.Prepare(c.features.descriptors, c.features.shapes);
    const auto matches = index.Match(2, c_frame);
    ASSERT_GT(matches.size(), 100u);
    const auto points = index.PointsOf(2);
    const auto shapes = index.ShapesOf(2);
    for (const auto& m : matches) {
        const auto& written = c.features.points[static_cast<std::size_t>(m.frame_point)];
        EXPECT_NEAR(points[static_cast<std::size_t>(m.page_point)].x, written.x, 0.01);
        EXPECT_NEAR(points[static_cast<std::size_t>(m.page_point)].y, written.y, 0.01);
        EXPECT_EQ(shapes[static_cast<std::size_t>(m.page_point)].angle,
                  c.features.shapes[static_cast<std::size_t>(m.frame_point)].angle);
    }
    EXPECT_EQ(index.PictureOf(2), cv::Size(300, 400));
}

TEST_F(SegmentedIndexTest, ADamagedOrForeignSegmentIsLeftOut) {
    vision::SegmentedIndex::Add(folder_, *vocabulary_, {Page("a", 1)});
    vision::SegmentedIndex::Add(folder_, *vocabulary_, {Page("b", 2)});
    vision::SegmentedIndex::Add(folder_, *vocabulary_, {Page("c", 3)});
    const auto second = folder_ / "segment-000002.seg";
    std::filesystem::resize_file(second, std::filesystem::file_size(second) - 8);
    const auto foreign = vision::Vocabulary::Train(RandomDescriptors(4000, 5));
    vision::SegmentedIndex::Add(folder_, foreign, {Page("d", 4)});
    std::ofstream(folder_ / "segment-000005.seg") << "LMSEG001 and then noise";

    const auto index = vision::SegmentedIndex::Open(folder_, vocabulary_);
    ASSERT_EQ(index.PageCount(), 2);
    EXPECT_EQ(index.NameOf(0), "a");
    EXPECT_EQ(index.NameOf(1), "c");
    EXPECT_EQ(FirstNamed(index, Page("c", 3)), "c");
}

// The leaders of the plain idf sum are tallied by turn and scale: the pages named, and their
// scores, are those of an index that tallies every page (WordIndex), query after query on one
// thread (each query's tally is cleared for the next), in a collection of more pages than are
// tallied.
TEST_F(SegmentedIndexTest, ScoringTheLeadersRanksAsAFullTallyDoes) {
    std::vector<vision::SegmentPage> pages;
    vision::WordIndex full(vocabulary_);
    constexpr int kPages = 5000;
    for (int p = 0; p < kPages; ++p) {
        pages.push_back(Page("p" + std::to_string(p), 100u + static_cast<std::uint32_t>(p), 30));
        full.Add(pages.back().features);
    }
    full.Finish();
    vision::SegmentedIndex::Add(
        folder_, *vocabulary_,
        std::vector<vision::SegmentPage>(pages.begin(), pages.begin() + 2500));
    vision::SegmentedIndex::Add(
        folder_, *vocabulary_, std::vector<vision::SegmentPage>(pages.begin() + 2500, pages.end()));
    const auto index = vision::SegmentedIndex::Open(folder_, vocabulary_);
    ASSERT_EQ(index.PageCount(), kPages);
    std::mt19937 rng(11);
    for (int query = 0; query < 6; ++query) {
        // Most of one page, a share of two others turned another way, and noise.
        std::vector<vision::Descriptor> descriptors =
            RandomDescriptors(60, 500u + static_cast<std::uint32_t>(query));
        std::vector<vision::PointShape> shapes(descriptors.size(), {0, 90});
        const int shares[3] = {30, 20, 12};
        for (int k = 0; k < 3; ++k) {
            const auto& from = pages[rng() % pages.size()].features;
            for (int i = 0; i < shares[k]; ++i) {
                descriptors.push_back(from.descriptors[static_cast<std::size_t>(i)]);
                vision::PointShape shape = from.shapes[static_cast<std::size_t>(i)];
                shape.angle = static_cast<std::uint8_t>(shape.angle + 60 * k);
                shapes.push_back(shape);
            }
        }
        const auto tallied = index.Candidates(index.Prepare(descriptors, shapes), 5);
        const auto expected = full.Candidates(full.Prepare(descriptors, shapes), 5);
        ASSERT_EQ(tallied.size(), expected.size()) << "query " << query;
        for (std::size_t c = 0; c < expected.size(); ++c) {
            EXPECT_EQ(tallied[c].page, expected[c].page) << "query " << query << ", place " << c;
            EXPECT_NEAR(tallied[c].score, expected[c].score, 1e-3) << "query " << query;
        }
    }
}

}  // namespace
}  // namespace vision_test

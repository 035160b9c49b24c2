// The word index behind cloud recognition and a large device database: a stored vocabulary
// reads back as the same words and a damaged one is refused; a page's own words name it
// first; the nearest descriptor over all pages counts for its page unless another page holds
// one as near; matching over all of a page's descriptors finds what neighbourhoods miss;
// matches that disagree on the page's turn and scale are dropped; misuse is a loud error.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "tests/vision/random_descriptors.h"
#include "vision/word_index.h"

namespace vision_test {
namespace {

vision::CompactFeatures PageOf(std::vector<vision::Descriptor> descriptors) {
    vision::CompactFeatures page;
    page.points.assign(descriptors.size(), cv::Point2f(1, 1));
    page.shapes.assign(descriptors.size(), vision::PointShape{});
    page.descriptors = std::move(descriptors);
    return page;
}

TEST(WordIndex, AStoredVocabularyGivesTheSameWordsAndADamagedOneIsRefused) {
    const auto sample = RandomDescriptors(3000, 1);
    const auto vocabulary = vision::Vocabulary::Train(sample);
    EXPECT_GT(vocabulary.LeafCount(), 100);
    const std::string bytes = vocabulary.Serialise();
    const auto read = vision::Vocabulary::Parse(bytes);
    ASSERT_TRUE(read);
    const auto probes = RandomDescriptors(200, 2);
    EXPECT_EQ(read->WordsOf(probes), vocabulary.WordsOf(probes));

    std::string looping = bytes;
    // The root's first child made the root itself: a walk down would never end.
    std::fill(looping.begin() + 12, looping.begin() + 16, '\0');
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"empty", ""},
        {"another kind of file", "GIF89a" + bytes.substr(6)},
        {"truncated", bytes.substr(0, bytes.size() - 7)},
        {"a child before its parent", looping},
    };
    for (const auto& [what, text] : damaged)
        EXPECT_FALSE(vision::Vocabulary::Parse(text)) << what;
}

TEST(WordIndex, APagesOwnWordsNameItFirstAndMatchesFindItsPoints) {
    std::vector<vision::CompactFeatures> pages;
    std::vector<vision::Descriptor> sample;
    for (std::uint32_t p = 0; p < 20; ++p) {
        pages.push_back(PageOf(RandomDescriptors(150, 100 + p)));
        sample.insert(sample.end(), pages.back().descriptors.begin(),
                      pages.back().descriptors.end());
    }
    vision::WordIndex index(
        std::make_shared<const vision::Vocabulary>(vision::Vocabulary::Train(sample)));
    EXPECT_THROW(index.Candidates(index.Prepare({}, {}), 3), std::logic_error);
    for (const auto& page : pages)
        index.Add(page);
    index.Finish();
    EXPECT_THROW(index.Add(pages[0]), std::logic_error);

    // A frame showing part of page 7 among descriptors of no page.
    std::vector<vision::Descriptor> descriptors = RandomDescriptors(200, 999);
    descriptors.insert(descriptors.end(), pages[7].descriptors.begin(),
                       pages[7].descriptors.begin() + 60);
    const std::vector<vision::PointShape> shapes(descriptors.size());
    const auto frame = index.Prepare(descriptors, shapes);
    const auto candidates = index.Candidates(frame, 3);
    ASSERT_FALSE(candidates.empty());
    EXPECT_LE(candidates.size(), 3u);
    EXPECT_EQ(candidates.front().page, 7);
    // Only the page's own descriptors find their points (the others are far from all).
    const auto matches = index.Match(7, frame);
    EXPECT_EQ(matches.size(), 60u);
    EXPECT_TRUE(std::all_of(matches.begin(), matches.end(),
                            [](const vision::WordMatch& m) { return m.frame_point >= 200; }));
    EXPECT_TRUE(index.Candidates(index.Prepare({}, {}), 3).empty());
}

vision::Descriptor WithBitsFlipped(vision::Descriptor d, int bits, std::mt19937& rng) {
    for (int i = 0; i < bits; ++i) {
        const auto bit = rng() % 256;
        d[bit / 8] = static_cast<std::uint8_t>(d[bit / 8] ^ (1u << (bit % 8)));
    }
    return d;
}

TEST(WordIndex, TheNearestOverAllPagesCountsForItsPageUnlessAnotherPageHoldsOneAsNear) {
    std::vector<vision::CompactFeatures> pages;
    std::vector<vision::Descriptor> sample;
    for (std::uint32_t p = 0; p < 20; ++p) {
        pages.push_back(PageOf(RandomDescriptors(150, 300 + p)));
        sample.insert(sample.end(), pages.back().descriptors.begin(),
                      pages.back().descriptors.end());
    }
    // Page 3 holds page 7's first point too (print both pages share); page 7's second point
    // looks like its third (print repeated on one page).
    pages[3].descriptors[0] = pages[7].descriptors[0];
    pages[7].descriptors[1] = pages[7].descriptors[2];
    vision::WordIndex index(
        std::make_shared<const vision::Vocabulary>(vision::Vocabulary::Train(sample)));
    for (const auto& page : pages)
        index.Add(page);
    index.Finish();
    EXPECT_THROW(index.NearestPages(index.Prepare({}, {}), 64, 0.95f), std::logic_error);

    vision::WordIndex grouped(
        std::make_shared<const vision::Vocabulary>(vision::Vocabulary::Train(sample)));
    grouped.GroupByNeighbourhood();
    for (const auto& page : pages)
        grouped.Add(page);
    grouped.Finish();
    // A frame: page 7's first 60 points seen with a little noise, then 200 points of no page.
    std::mt19937 rng(5);
    std::vector<vision::Descriptor> descriptors;
    for (std::size_t i = 0; i < 60; ++i)
        descriptors.push_back(i == 0 ? pages[7].descriptors[i]
                                     : WithBitsFlipped(pages[7].descriptors[i], 6, rng));
    const auto noise = RandomDescriptors(200, 998);
    descriptors.insert(descriptors.end(), noise.begin(), noise.end());
    const auto frame = grouped.Prepare(descriptors, std::vector<vision::PointShape>(260));

    const auto nearest = grouped.NearestPages(frame, 64, 0.95f);
    ASSERT_EQ(nearest.size(), 20u);
    for (std::size_t page = 0; page < nearest.size(); ++page) {
        if (page != 7) {
            EXPECT_TRUE(nearest[page].empty()) << page;
        }
    }
    // Most of page 7's points share its descriptors' neighbourhoods; the point page 3 holds
    // as well counts for neither, the repeated one counts for its page.
    std::set<int> counted;
    for (const auto& m : nearest[7]) {
        ASSERT_LT(m.frame_point, 60);
        // Page points are numbered in the index's own order; points 1 and 2 look the same.
        EXPECT_EQ(grouped.DescriptorsOf(7)[static_cast<std::size_t>(m.page_point)],
                  pages[7].descriptors[static_cast<std::size_t>(m.frame_point)]);
        counted.insert(m.frame_point);
    }
    EXPECT_FALSE(counted.contains(0));
    EXPECT_TRUE(counted.contains(1));
    EXPECT_GE(counted.size(), 20u);

    // Over all of page 7's descriptors every noisy point finds its own, wherever the tree
    // put it, except the two of the repeated print: neither is clearly nearer one of them.
    std::set<int> all;
    for (const auto& m : grouped.MatchAll(7, frame, 64, 0.8f)) {
        ASSERT_LT(m.frame_point, 60);
        EXPECT_EQ(grouped.DescriptorsOf(7)[static_cast<std::size_t>(m.page_point)],
                  pages[7].descriptors[static_cast<std::size_t>(m.frame_point)]);
        all.insert(m.frame_point);
    }
    std::set<int> expected;
    for (int i = 0; i < 60; ++i) {
        if (i != 1 && i != 2)
            expected.insert(i);
    }
    EXPECT_EQ(all, expected);
    EXPECT_GT(all.size(), counted.size());
}

TEST(WordIndex, MatchesThatDisagreeOnTheTurnAndScaleAreDropped) {
    // Page points all upright at one size; the frame shows the page turned by a quarter and
    // an octave smaller (log size 16 less), plus three matches that say otherwise.
    std::vector<vision::PointShape> page(10, {.angle = 10, .log_size = 100});
    std::vector<vision::PointShape> frame(10, {.angle = 74, .log_size = 84});
    frame[7] = {.angle = 200, .log_size = 84};  // turned the other way
    frame[8] = {.angle = 74, .log_size = 140};  // far larger
    frame[9] = {.angle = 150, .log_size = 20};
    frame[3] = {.angle = 80, .log_size = 88};  // a little off: still the same view
    std::vector<vision::WordMatch> matches;
    for (int i = 0; i < 10; ++i)
        matches.push_back({i, i});
    const auto kept = vision::KeepAgreeing(matches, frame, page);
    std::vector<int> frame_points;
    for (const auto& m : kept)
        frame_points.push_back(m.frame_point);
    EXPECT_EQ(frame_points, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vision_test

#include "vision/page_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>

namespace vision {
namespace {

// Descriptors compared per query: the recall / time trade of the tree search. The cost of a
// query over a large database is the memory it touches (tree nodes and leaves far apart), so
// the search stops at about the first leaf of each tree.
constexpr int kChecks = 32;
constexpr std::uint64_t kTreeSeed = 0x5eed;
// Descriptors the vocabulary of a large database is trained on: enough for neighbourhoods
// that split a thousand pages' descriptors evenly, few enough that activating the dataset
// stays quick.
constexpr std::size_t kVocabularySample = 100000;
// A frame descriptor's nearest over all pages counts for its page within this many bits and
// when strictly nearer than the nearest of any other page: with a thousand pages printed in
// one style, some other page nearly always holds a descriptor about as near, so a margin
// would throw away most votes of a small page in view. The votes only choose the leaders.
constexpr int kNearestDistance = 64;
constexpr float kNearestRatio = 1.0f;
// Pages with fewer agreeing nearest descriptors than this are not the page in view.
constexpr int kLeaderVotes = 4;
// The pages with the most agreeing nearest descriptors, matched again over all of their
// descriptors: a match counts when nearer than 0.9 of the page's second nearest.
constexpr int kLeaders = 8;
constexpr int kFullMatchDistance = 64;
constexpr float kFullMatchRatio = 0.9f;

// The candidates with at least `min_votes` matches and a quarter of the leader's (a page with
// a small share of the leader's is noise from lookalike print), most first, at most `count`.
std::vector<PageCandidate> Strongest(std::vector<PageCandidate> candidates, int min_votes,
                                     int count) {
    std::size_t most = 0;
    for (const auto& candidate : candidates)
        most = std::max(most, candidate.matches.size());
    const std::size_t needed = std::max(static_cast<std::size_t>(min_votes), most / 4);
    std::erase_if(candidates, [&](const auto& c) { return c.matches.size() < needed; });
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.matches.size() != b.matches.size() ? a.matches.size() > b.matches.size()
                                                    : a.page < b.page;
    });
    if (static_cast<int>(candidates.size()) > count)
        candidates.resize(static_cast<std::size_t>(count));
    return candidates;
}

}  // namespace

void PageIndex::Build(const std::vector<const PageFeatures*>& pages, int word_pages) {
    pages_ = pages;
    owners_.clear();
    index_.reset();
    words_.reset();
    if (!pages.empty() && static_cast<int>(pages.size()) >= word_pages) {
        std::vector<CompactFeatures> compact;
        compact.reserve(pages.size());
        std::vector<const std::vector<Descriptor>*> descriptors;
        std::size_t total = 0;
        for (const PageFeatures* page : pages) {
            compact.push_back(Compact(*page));
            descriptors.push_back(&compact.back().descriptors);
            total += compact.back().descriptors.size();
        }
        // Training takes a second or two for a thousand pages: a vocabulary trained on about
        // as many descriptors serves as well (a cloud page joining a large dataset, a dataset
        // swapped for one of its size), so it is kept.
        const bool keep = vocabulary_ && total <= 2 * vocabulary_descriptors_ &&
                          2 * total >= vocabulary_descriptors_;
        if (!keep) {
            vocabulary_ = std::make_shared<const Vocabulary>(
                Vocabulary::Train(EvenSample(descriptors, kVocabularySample)));
            vocabulary_descriptors_ = total;
        }
        words_ = std::make_unique<WordIndex>(vocabulary_);
        words_->GroupByNeighbourhood();
        words_->Reserve(compact.size());
        for (auto& page : compact)
            words_->Add(std::move(page));
        words_->Finish();
        return;
    }
    std::vector<cv::Mat> rows;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const PageFeatures& features = *pages[page];
        for (int point = 0; point < features.descriptors.rows; ++point)
            owners_.push_back({static_cast<int>(page), point});
        if (!features.descriptors.empty())
            rows.push_back(features.descriptors);
    }
    if (owners_.empty())
        return;
    cv::vconcat(rows, stacked_);
    // A hierarchical k-medoids tree over the binary descriptors: a query walks down to a
    // bounded number of leaves, so its cost grows with the tree's depth, not with the number
    // of pages.
    // The tree's centres are drawn from the thread's OpenCV generator: seeded here (and put
    // back after) so the same pages give the same tree, whatever the thread did before, and a
    // recorded run repeats.
    const cv::RNG before = cv::theRNG();
    cv::theRNG() = cv::RNG(kTreeSeed);
    index_ = std::make_unique<cv::flann::Index>(
        stacked_,
        cv::flann::HierarchicalClusteringIndexParams(32, cvflann::FLANN_CENTERS_RANDOM, 2, 64),
        cvflann::FLANN_DIST_HAMMING);
    cv::theRNG() = before;
}

std::vector<PageCandidate> PageIndex::Query(const PageFeatures& frame, float ratio, int min_votes,
                                            int max_candidates, const std::set<int>& skip) const {
    if (frame.Empty())
        return {};
    if (words_)
        return QueryWords(frame, ratio, min_votes, max_candidates, skip);
    std::vector<PageCandidate> candidates = QueryTree(frame.descriptors, ratio);
    std::erase_if(candidates, [&](const auto& c) { return skip.contains(c.page); });
    return Strongest(std::move(candidates), min_votes, max_candidates);
}

std::vector<PageCandidate> PageIndex::QueryWords(const PageFeatures& frame, float ratio,
                                                 int min_votes, int max_candidates,
                                                 const std::set<int>& skip) const {
    const std::vector<PointShape> shapes = ShapesOf(frame.keypoints);
    const FrameWords words = words_->Prepare(DescriptorsOf(frame.descriptors), shapes);
    struct Listed {
        int page;
        std::size_t votes;  // agreeing nearest descriptors over all pages
        std::vector<WordMatch> matches;
    };
    std::vector<Listed> listed;
    const auto nearest_by_page = words_->NearestPages(words, kNearestDistance, kNearestRatio);
    for (std::size_t page = 0; page < nearest_by_page.size(); ++page) {
        const int number = static_cast<int>(page);
        if (nearest_by_page[page].empty() || skip.contains(number))
            continue;
        const std::size_t votes =
            KeepAgreeing(nearest_by_page[page], shapes, words_->ShapesOf(number)).size();
        if (static_cast<int>(votes) >= kLeaderVotes)
            listed.push_back({number, votes, {}});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.votes > b.votes; });
    if (listed.size() > static_cast<std::size_t>(kLeaders))
        listed.resize(static_cast<std::size_t>(kLeaders));
    // A neighbourhood holds a descriptor's nearest often, not always: a small page in view
    // keeps too few of its matches there to be verified, so the leaders are matched again
    // over all of their descriptors.
    for (Listed& l : listed) {
        l.matches =
            KeepAgreeing(words_->MatchAll(l.page, words, kFullMatchDistance, kFullMatchRatio),
                         shapes, words_->ShapesOf(l.page));
    }
    // A frame point that matches several pages about as well is the print they share (a
    // typeface, a running title): it counts for its nearest page only when clearly nearer
    // than for any other, as over the tree. The others are the leaders and the pages that
    // held the point's nearest in its neighbourhood (a page already followed, too).
    constexpr int kNone = std::numeric_limits<int>::max();
    std::vector<int> nearest(words.descriptors.size(), kNone);
    std::vector<int> runner_up(words.descriptors.size(), kNone);
    std::vector<int> nearest_page(words.descriptors.size(), -1);
    const auto offer = [&](int page, const WordMatch& m) {
        const auto f = static_cast<std::size_t>(m.frame_point);
        const int distance =
            HammingDistance(words.descriptors[f],
                            words_->DescriptorsOf(page)[static_cast<std::size_t>(m.page_point)]);
        if (distance < nearest[f]) {
            runner_up[f] = nearest[f];
            nearest[f] = distance;
            nearest_page[f] = page;
        } else if (distance < runner_up[f]) {
            runner_up[f] = distance;
        }
    };
    std::set<int> leaders;
    for (const Listed& l : listed) {
        leaders.insert(l.page);
        for (const WordMatch& m : l.matches)
            offer(l.page, m);
    }
    for (std::size_t page = 0; page < nearest_by_page.size(); ++page) {
        if (!leaders.contains(static_cast<int>(page))) {
            for (const WordMatch& m : nearest_by_page[page])
                offer(static_cast<int>(page), m);
        }
    }
    std::vector<PageCandidate> candidates;
    for (const Listed& l : listed) {
        const auto points = words_->PointsOf(l.page);
        PageCandidate candidate;
        candidate.page = l.page;
        for (const WordMatch& m : l.matches) {
            const auto f = static_cast<std::size_t>(m.frame_point);
            if (nearest_page[f] != l.page)
                continue;
            if (runner_up[f] != kNone &&
                static_cast<float>(nearest[f]) >= ratio * static_cast<float>(runner_up[f]))
                continue;
            candidate.matches.push_back(
                {m.frame_point, points[static_cast<std::size_t>(m.page_point)]});
        }
        candidates.push_back(std::move(candidate));
    }
    return Strongest(std::move(candidates), min_votes, max_candidates);
}

std::vector<PageCandidate> PageIndex::QueryTree(const cv::Mat& frame_descriptors,
                                                float ratio) const {
    std::vector<PageCandidate> candidates;
    if (!index_)
        return candidates;
    cv::Mat indices;
    cv::Mat distances;
    index_->knnSearch(frame_descriptors, indices, distances, 2, cv::flann::SearchParams(kChecks));
    distances.convertTo(distances, CV_32F);
    std::map<int, PageCandidate> by_page;
    const int total = static_cast<int>(owners_.size());
    for (int row = 0; row < indices.rows; ++row) {
        const int best = indices.at<int>(row, 0);
        if (best < 0 || best >= total)
            continue;
        const int second = indices.at<int>(row, 1);
        const float best_distance = distances.at<float>(row, 0);
        const Owner& owner = owners_[static_cast<std::size_t>(best)];
        if (best_distance > 64.0f)
            continue;
        if (second >= 0 && second < total) {
            const float second_distance = distances.at<float>(row, 1);
            const Owner& other = owners_[static_cast<std::size_t>(second)];
            // Two points of the same page that look alike are no reason to doubt the page.
            const bool same_page = other.page == owner.page;
            if (!same_page && best_distance >= ratio * second_distance)
                continue;
        }
        PageCandidate& candidate = by_page[owner.page];
        candidate.page = owner.page;
        const PageFeatures& page = *pages_[static_cast<std::size_t>(owner.page)];
        candidate.matches.push_back(
            {row, page.keypoints[static_cast<std::size_t>(owner.point)].pt});
    }
    for (auto& [page, candidate] : by_page)
        candidates.push_back(std::move(candidate));
    return candidates;
}

}  // namespace vision

#include "platform/host/vision/page_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

namespace platform::vision {
namespace {

// Descriptors compared per query: the recall / time trade of the tree search. The cost of a
// query over a large database is the memory it touches (tree nodes and leaves far apart), so
// the search stops at about the first leaf of each tree.
constexpr int kChecks = 32;
constexpr std::uint64_t kTreeSeed = 0x5eed;

}  // namespace

void PageIndex::Build(const std::vector<const PageFeatures*>& pages) {
    pages_ = pages;
    owners_.clear();
    index_.reset();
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

std::vector<PageCandidate> PageIndex::Query(const cv::Mat& frame_descriptors, float ratio,
                                            int min_votes, int max_candidates,
                                            const std::set<int>& skip) const {
    std::vector<PageCandidate> candidates;
    if (!index_ || frame_descriptors.empty())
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
        candidate.matches.push_back({row, owner.point});
    }
    std::size_t most = 0;
    for (auto it = by_page.begin(); it != by_page.end();) {
        if (skip.contains(it->first)) {
            it = by_page.erase(it);
            continue;
        }
        most = std::max(most, it->second.matches.size());
        ++it;
    }
    // A page with a small share of the leader's votes is noise from lookalike print.
    const std::size_t needed = std::max(static_cast<std::size_t>(min_votes), most / 4);
    for (auto& [page, candidate] : by_page) {
        if (candidate.matches.size() >= needed)
            candidates.push_back(std::move(candidate));
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.matches.size() != b.matches.size() ? a.matches.size() > b.matches.size()
                                                    : a.page < b.page;
    });
    if (static_cast<int>(candidates.size()) > max_candidates)
        candidates.resize(static_cast<std::size_t>(max_candidates));
    return candidates;
}

}  // namespace platform::vision

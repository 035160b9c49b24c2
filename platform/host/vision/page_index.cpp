#include "platform/host/vision/page_index.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace platform::vision {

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
    // Longer keys for larger databases keep the buckets small; more tables keep recall.
    const int key_bits =
        std::clamp(static_cast<int>(std::log2(static_cast<double>(owners_.size()))) - 2, 12, 22);
    index_ = std::make_unique<cv::flann::Index>(stacked_, cv::flann::LshIndexParams(6, key_bits, 2),
                                                cvflann::FLANN_DIST_HAMMING);
}

std::vector<PageCandidate> PageIndex::Query(const cv::Mat& frame_descriptors, float ratio,
                                            int min_votes, int max_candidates) const {
    std::vector<PageCandidate> candidates;
    if (!index_ || frame_descriptors.empty())
        return candidates;
    cv::Mat indices;
    cv::Mat distances;
    index_->knnSearch(frame_descriptors, indices, distances, 2, cv::flann::SearchParams(32));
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
    for (auto& [page, candidate] : by_page) {
        if (static_cast<int>(candidate.matches.size()) >= min_votes)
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

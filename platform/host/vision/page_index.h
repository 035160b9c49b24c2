#pragma once
// Finds which of many pages a frame shows: every page's descriptors in one FLANN index (a
// hierarchical clustering tree over Hamming distance, searched with a bounded number of
// checks), so a query costs about the same for 10 pages as for 1,000. Each frame
// descriptor's two nearest neighbours over the whole database go through the ratio test; the
// survivors vote for their page, and the pages with the most votes are candidates for
// geometric verification (page_detector.h).
//
// Build once per set of pages (the tracker rebuilds it when a dataset is activated); queries
// are const and may run on a worker thread while nobody rebuilds.

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>
#include <set>
#include <vector>

#include "platform/host/vision/page_features.h"

namespace platform::vision {

struct PageMatch {
    int frame_point = 0;  // index into the frame's keypoints
    int page_point = 0;   // index into the page's keypoints
};

struct PageCandidate {
    int page = 0;  // index in the order pages were given to Build
    std::vector<PageMatch> matches;
};

class PageIndex {
  public:
    // `pages` stay owned by the caller and must outlive the index.
    void Build(const std::vector<const PageFeatures*>& pages);
    bool Empty() const { return owners_.empty(); }
    int PageCount() const { return static_cast<int>(pages_.size()); }

    // Pages that at least `min_votes` frame descriptors chose (and a quarter of the leading
    // page's votes), most votes first, at most `max_candidates`, none of `skip`. `ratio`: a
    // match counts when its distance is below ratio * the second-nearest's.
    std::vector<PageCandidate> Query(const cv::Mat& frame_descriptors, float ratio = 0.95f,
                                     int min_votes = 10, int max_candidates = 4,
                                     const std::set<int>& skip = {}) const;

  private:
    struct Owner {
        int page;
        int point;
    };
    std::vector<const PageFeatures*> pages_;
    std::vector<Owner> owners_;  // row of the stacked descriptors -> page and point
    cv::Mat stacked_;
    std::unique_ptr<cv::flann::Index> index_;
};

}  // namespace platform::vision

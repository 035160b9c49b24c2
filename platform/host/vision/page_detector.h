#pragma once
// Detection of database pages in one frame: frame features, the index's candidates, then
// geometric verification of each candidate (RANSAC homography, or RANSAC PnP for a cylinder
// label) with a minimum of agreeing matches and a plausible shape. Pure and re-entrant over
// const inputs, so the tracker runs it on its worker thread.

#include <opencv2/core.hpp>
#include <set>
#include <vector>

#include "platform/host/vision/page_features.h"
#include "platform/host/vision/page_index.h"
#include "platform/host/vision/target_geometry.h"

namespace platform::vision {

struct DetectorPage {
    const PageFeatures* features = nullptr;
    TargetModel model;
};

struct Detection {
    int page = 0;
    TargetFit fit;
    std::vector<cv::Point2f> picture_points;  // the inliers, in picture pixels
    std::vector<cv::Point2f> frame_points;    // and where the frame shows them
};

struct DetectorOptions {
    int frame_features = 2000;
    int min_inliers = 15;
    // Pages printed in one style share much of their look (the same typeface, the same
    // layout): a strict ratio between the two nearest descriptors of different pages throws
    // away most true matches of a distant page. Geometric verification sorts out the rest.
    float ratio = 0.95f;
};

// Pages of `pages` (same order as the index) seen in `grey`, except those in `skip`.
std::vector<Detection> DetectPages(const cv::Mat& grey, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options = {});

}  // namespace platform::vision

#pragma once
// Detection of database pages in one frame: frame features, the index's candidates, then
// geometric verification of each candidate (RANSAC homography, or RANSAC PnP for a cylinder
// label) with a minimum of agreeing matches and a plausible shape. A page's fit is then
// refined: its keypoints are matched again where the fit puts them in the frame, all over the
// page, and fitted again while that finds more of them (a fit to matches in one part of a
// small page is pixels off at its far corners), and, where the picture is at hand, aligned to
// it to a fraction of a pixel (picture_align.h, as the tracker aligns every frame) and its
// corners pinned to the paper's edges where the frame shows them (page_outline.h: the print
// pins the fit where it is, the edges where it is not). The agreeing matches must
// spread over the picture: pages printed in one style share a running header or a title line,
// and a fit on that line alone is no sight of the page. Two pages cannot lie in the same place
// of the frame: of two detections that overlap, the one with more agreeing matches stays.
// Pure and re-entrant over const inputs, so the tracker runs it on its worker thread.

#include <opencv2/core.hpp>
#include <set>
#include <vector>

#include "vision/frame_pyramid.h"
#include "vision/page_features.h"
#include "vision/page_index.h"
#include "vision/target_geometry.h"

namespace vision {

struct DetectorPage {
    const PageFeatures* features = nullptr;
    TargetModel model;
    // The page's picture (8-bit grey, model.picture's size): with it, a page's fit is aligned
    // to the picture to a fraction of a pixel (picture_align.h).
    const cv::Mat* picture = nullptr;
};

struct Detection {
    int page = 0;
    TargetFit fit;
    std::vector<cv::Point2f> picture_points;  // the inliers, in picture pixels
    std::vector<cv::Point2f> frame_points;    // and where the frame shows them
    bool aligned = false;                     // the fit was aligned to the page's picture
};

// Two quads sharing more than this of the smaller one's area show one page, not two.
constexpr double kLookalikeOverlap = 0.5;

struct DetectorOptions {
    int frame_features = 2000;
    int min_inliers = 15;
    // A page (not a label) needs this many at its first fit: matched again all over where
    // a chance fit among lookalike print puts it, it would find support there too.
    int min_page_inliers = 20;
    // Pages printed in one style share much of their look (the same typeface, the same
    // layout): a strict ratio between the two nearest descriptors of different pages throws
    // away most true matches of a distant page. Geometric verification sorts out the rest.
    float ratio = 0.95f;
    // Fraction of the picture's area the agreeing matches must span (their convex hull).
    double min_spread = 0.06;
    // Candidates verified per frame, most votes first.
    int max_candidates = 4;
};

// Page points matched again where the fit says they lie: each page keypoint's projection
// takes the frame keypoint within `radius` pixels of it with the nearest descriptor (within
// 64 bits), each frame keypoint for one page keypoint at most. `size` is the frame's;
// `projected` is where the fit puts each page keypoint (off the frame: not matched).
void MatchWhereTheFitSays(const PageFeatures& page, const PageFeatures& frame, cv::Size size,
                          const std::vector<cv::Point2f>& projected, float radius,
                          std::vector<cv::Point2f>& picture_points,
                          std::vector<cv::Point2f>& frame_points);
// The same for a flat page whose fit is `homography`.
void MatchWhereTheFitSays(const PageFeatures& page, const PageFeatures& frame, cv::Size size,
                          const cv::Matx33d& homography, float radius,
                          std::vector<cv::Point2f>& picture_points,
                          std::vector<cv::Point2f>& frame_points);

// Pages of `pages` (same order as the index) seen in the frame, except those in `skip`.
std::vector<Detection> DetectPages(const FramePyramid& frame, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options = {});
// The same for a frame on its own (8-bit grey).
std::vector<Detection> DetectPages(const cv::Mat& grey, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options = {});

}  // namespace vision

/*
 * Turns one frame into a list of the pages seen in it. The index names candidate pages for the
 * frame's features, and each candidate must pass a geometric fit and then a test that its agreeing
 * points spread over enough of the picture. Survivors are ranked by inlier count and thinned where
 * they overlap. The index and the page list must share one order, because a candidate's page
 * number subscripts the list.
 */
#include "platform/host/vision/page_detector.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace platform::vision {
namespace {

// The share of the picture's area that the points' convex hull covers.
double Spread(const std::vector<cv::Point2f>& picture_points, cv::Size picture) {
    // Fewer than three points span no area. As an example, a hull of 300 by 200 pixels in a 1000
    // by 600 picture gives 60000 / 600000 = 0.1.
    if (picture_points.size() < 3 || picture.area() <= 0)
        return 0;
    std::vector<cv::Point2f> hull;
    cv::convexHull(picture_points, hull);
    return std::abs(cv::contourArea(hull)) / static_cast<double>(picture.area());
}

}  // namespace

std::vector<Detection> DetectPages(const FramePyramid& pyramid, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options) {
    std::vector<Detection> found;
    const PageFeatures frame = ExtractFrameFeatures(pyramid, options.frame_features);
    if (frame.Empty())
        return found;
    const cv::Size size = pyramid.Size();
    for (const PageCandidate& candidate :
         index.Query(frame, options.ratio, options.min_inliers, options.max_candidates, skip)) {
        const DetectorPage& page = pages[static_cast<std::size_t>(candidate.page)];
        // These lists stay parallel: entry i of both comes from match i, and the fit's inlier
        // flags use the same index.
        std::vector<cv::Point2f> picture_points;
        std::vector<cv::Point2f> frame_points;
        for (const PageMatch& m : candidate.matches) {
            picture_points.push_back(m.picture_point);
            frame_points.push_back(frame.keypoints[static_cast<std::size_t>(m.frame_point)].pt);
        }
        auto fit =
            FitTarget(page.model, camera, picture_points, frame_points, options.min_inliers, size);
        if (!fit)
            continue;
        Detection detection;
        detection.page = candidate.page;
        for (std::size_t i = 0; i < fit->inliers.size(); ++i) {
            if (fit->inliers[i]) {
                detection.picture_points.push_back(picture_points[i]);
                detection.frame_points.push_back(frame_points[i]);
            }
        }
        // Measured over the inliers alone: matches bunched on one small detail can agree on a fit
        // that says little about the rest of the page.
        if (Spread(detection.picture_points, page.model.picture) < options.min_spread)
            continue;
        detection.fit = std::move(*fit);
        found.push_back(std::move(detection));
    }
    // Most agreeing matches first; a later one on the same place of the frame is a lookalike.
    std::stable_sort(found.begin(), found.end(), [](const Detection& a, const Detection& b) {
        return a.fit.inlier_count > b.fit.inlier_count;
    });
    std::vector<Detection> kept;
    for (auto& detection : found) {
        // Compared with kept pages alone, so a detection that was itself dropped cannot push out
        // another.
        const bool taken = std::any_of(kept.begin(), kept.end(), [&](const Detection& k) {
            return QuadOverlap(k.fit.corners, detection.fit.corners) > kLookalikeOverlap;
        });
        if (!taken)
            kept.push_back(std::move(detection));
    }
    return kept;
}

std::vector<Detection> DetectPages(const cv::Mat& grey, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options) {
    FramePyramid pyramid;
    pyramid.Build(grey, FlowDerivatives::No);
    return DetectPages(pyramid, index, pages, camera, skip, options);
}

}  // namespace platform::vision

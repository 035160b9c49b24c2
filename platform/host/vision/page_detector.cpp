#include "platform/host/vision/page_detector.h"

namespace platform::vision {

std::vector<Detection> DetectPages(const cv::Mat& grey, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options) {
    std::vector<Detection> found;
    const PageFeatures frame = ExtractFrameFeatures(grey, options.frame_features);
    if (frame.Empty())
        return found;
    for (const PageCandidate& candidate :
         index.Query(frame.descriptors, options.ratio, options.min_inliers)) {
        if (skip.contains(candidate.page))
            continue;
        const DetectorPage& page = pages[static_cast<std::size_t>(candidate.page)];
        std::vector<cv::Point2f> picture_points;
        std::vector<cv::Point2f> frame_points;
        for (const PageMatch& m : candidate.matches) {
            picture_points.push_back(
                page.features->keypoints[static_cast<std::size_t>(m.page_point)].pt);
            frame_points.push_back(frame.keypoints[static_cast<std::size_t>(m.frame_point)].pt);
        }
        auto fit = FitTarget(page.model, camera, picture_points, frame_points, options.min_inliers,
                             grey.size());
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
        detection.fit = std::move(*fit);
        found.push_back(std::move(detection));
    }
    return found;
}

}  // namespace platform::vision

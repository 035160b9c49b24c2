#pragma once
// Binary features of printed pages and camera frames: ORB keypoints at several scales with
// 32-byte descriptors. Pages are looked at in a copy scaled so its long side is 480 to 1,024
// pixels (small pictures are enlarged, large ones reduced); keypoints are then given in the
// stored picture's own pixels, so matches map picture pixels to frame pixels directly.
//
// Pure computation on OpenCV matrices: no runtime, no files, no threads of its own. The
// tracker, the device-database maker and cloud recognition share it.

#include <opencv2/core.hpp>
#include <vector>

#include "vision/frame_pyramid.h"

namespace vision {

struct PageFeatures {
    std::vector<cv::KeyPoint> keypoints;  // in the stored picture's pixels
    cv::Mat descriptors;                  // CV_8U, one 32-byte row per keypoint
    bool Empty() const { return keypoints.empty(); }
};

constexpr int kMinFeatureSide = 480;
constexpr int kMaxFeatureSide = 1024;

// The factor that brings the picture's long side into [kMinFeatureSide, kMaxFeatureSide].
double FeatureScale(cv::Size picture);

// Up to `max_points` keypoints spread over the picture (8-bit grey).
PageFeatures ExtractPageFeatures(const cv::Mat& grey_picture, int max_points = 1000);

// Keypoints of a camera frame, for detection, in the frame's pixels: eight scales a factor of
// 1.2 apart from the full frame (the pyramid's own frame, not a copy). The flow pyramid's
// octaves are a factor of 2 apart, too coarse for matching pages seen at any distance.
PageFeatures ExtractFrameFeatures(const FramePyramid& frame, int max_points = 1000);
// The same for a frame on its own (8-bit grey).
PageFeatures ExtractFrameFeatures(const cv::Mat& grey_frame, int max_points = 1000);

}  // namespace vision

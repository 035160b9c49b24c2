/*
 * Runs ORB over a run of ever smaller copies of the frame, each with an equal share of the point
 * budget, and gathers the points in frame pixels with one descriptor row per point, in the same
 * order.
 */
#include "vision/query_features.h"

#include <algorithm>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace vision {

PageFeatures ExtractQueryFeatures(const cv::Mat& grey_frame, int max_points,
                                  const QueryOctaves& octaves) {
    PageFeatures features;
    if (grey_frame.empty() || max_points <= 0 || octaves.octaves <= 0 || octaves.first_scale <= 0)
        return features;
    // 500 points over 4 octaves give 125 each; what one octave leaves unused is not passed to the
    // next.
    const int per_octave = std::max(1, max_points / octaves.octaves);
    // The extractor's settings are those the pages are indexed with (page_features.cpp), four
    // levels a factor of 1.2 apart spanning most of an octave.
    const auto orb = cv::ORB::create(per_octave, 1.2f, 4, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    std::vector<cv::Mat> descriptors;
    int octave = 0;
    ForEachOctave(grey_frame, octaves.first_scale, [&](const cv::Mat& level, double level_scale) {
        if (octave++ >= octaves.octaves || std::min(level.cols, level.rows) < octaves.min_side)
            return false;
        std::vector<cv::KeyPoint> points;
        cv::Mat found;
        orb->detectAndCompute(level, cv::noArray(), points, found);
        // A point at x = 50 in a level twice the frame's size lies at x = 25 in the frame.
        const auto back = static_cast<float>(1.0 / level_scale);
        for (auto& p : points) {
            p.pt *= back;
            p.size *= back;
            features.keypoints.push_back(p);
        }
        if (!found.empty())
            descriptors.push_back(found);
        return true;
    });
    if (!descriptors.empty())
        cv::vconcat(descriptors, features.descriptors);
    return features;
}

}  // namespace vision

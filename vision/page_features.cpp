/*
 * Turns a grey picture or camera frame into ORB keypoints with one descriptor row each. Both kinds
 * of input go through Extract, which detects more points than asked for, thins them over a grid
 * and describes the ones left. Stored pages are scaled first and handled octave by octave, their
 * keypoints mapped back to picture pixels; frames are taken at their own size in one pass. Row i
 * of the descriptors belongs to keypoint i, and PageIndex relies on that to get from a matched row
 * to a point.
 */
#include "vision/page_features.h"

#include <algorithm>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace vision {
namespace {

// Keeps the strongest keypoints per cell of a grid, so text-heavy corners do not take all.
std::vector<cv::KeyPoint> SpreadOver(std::vector<cv::KeyPoint> points, cv::Size area,
                                     int max_points) {
    if (static_cast<int>(points.size()) <= max_points)
        return points;
    constexpr int kCells = 8;
    // Strongest first, so each cell fills with its best points and `rest` stays in order of
    // strength too.
    std::sort(points.begin(), points.end(),
              [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
    // With 1000 points asked for, 1000 / 64 gives 15 per cell, 960 at most; the top-up from `rest`
    // supplies the remainder, more still when some cells are bare.
    const int per_cell = std::max(1, max_points / (kCells * kCells));
    std::vector<int> taken(kCells * kCells, 0);
    std::vector<cv::KeyPoint> kept;
    std::vector<cv::KeyPoint> rest;
    for (const auto& p : points) {
        const int cx = std::clamp(
            static_cast<int>(p.pt.x * kCells / static_cast<float>(std::max(1, area.width))), 0,
            kCells - 1);
        const int cy = std::clamp(
            static_cast<int>(p.pt.y * kCells / static_cast<float>(std::max(1, area.height))), 0,
            kCells - 1);
        int& count = taken[static_cast<std::size_t>(cy * kCells + cx)];
        if (count < per_cell) {
            ++count;
            kept.push_back(p);
        } else {
            rest.push_back(p);
        }
    }
    for (std::size_t i = 0; i < rest.size() && static_cast<int>(kept.size()) < max_points; ++i)
        kept.push_back(rest[i]);
    return kept;
}

PageFeatures Extract(const cv::Mat& grey, int max_points, int levels) {
    PageFeatures features;
    if (grey.empty() || max_points <= 0)
        return features;
    // Twice the points wanted, so that SpreadOver has weaker ones to choose from in sparse cells.
    auto orb =
        cv::ORB::create(max_points * 2, 1.2f, levels, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    std::vector<cv::KeyPoint> points;
    orb->detect(grey, points);
    points = SpreadOver(std::move(points), grey.size(), max_points);
    // Computing may drop keypoints it cannot describe, so `points` is stored only afterwards, in
    // step with the rows.
    orb->compute(grey, points, features.descriptors);
    features.keypoints = std::move(points);
    return features;
}

}  // namespace

// A long side of 300 gives 1.6, 2048 gives 0.5, and 800 stays at 1.
double FeatureScale(cv::Size picture) {
    const int long_side = std::max(picture.width, picture.height);
    if (long_side <= 0)
        return 1.0;
    if (long_side < kMinFeatureSide)
        return static_cast<double>(kMinFeatureSide) / long_side;
    if (long_side > kMaxFeatureSide)
        return static_cast<double>(kMaxFeatureSide) / long_side;
    return 1.0;
}

PageFeatures ExtractPageFeatures(const cv::Mat& grey_picture, int max_points) {
    // A page may be seen from far away, where its fine print is a blur: each octave of the
    // picture gets its own share of keypoints, so the coarse layout (titles, figures, photos)
    // is always represented, not only the letters.
    PageFeatures features;
    std::vector<cv::Mat> descriptors;
    constexpr double kShares[] = {0.5, 0.3, 0.2};
    std::size_t octave = 0;
    ForEachOctave(
        grey_picture, FeatureScale(grey_picture.size()),
        [&](const cv::Mat& level, double level_scale) {
            // Four levels 1.2 apart span about one octave (1.2^4 is 2.07). For 1000 points the
            // shares are 500, 300 and 200.
            PageFeatures found = Extract(level, static_cast<int>(kShares[octave] * max_points), 4);
            const auto back = static_cast<float>(1.0 / level_scale);
            for (auto& p : found.keypoints) {
                p.pt *= back;
                p.size *= back;
                features.keypoints.push_back(p);
            }
            if (!found.descriptors.empty())
                descriptors.push_back(found.descriptors);
            // The count also keeps `octave` within kShares.
            return ++octave < std::size(kShares) && std::min(level.cols, level.rows) >= 120;
        });
    if (!descriptors.empty())
        cv::vconcat(descriptors, features.descriptors);
    return features;
}

PageFeatures ExtractFrameFeatures(const FramePyramid& frame, int max_points) {
    if (frame.Empty())
        return {};
    return Extract(frame.Image(), max_points, 8);
}

PageFeatures ExtractFrameFeatures(const cv::Mat& grey_frame, int max_points) {
    return Extract(grey_frame, max_points, 8);
}

}  // namespace vision

/*
 * Picks well-textured points on a picture at several scales and refines a score peak to a fraction
 * of a pixel. AnchorPicture builds the halved levels and runs GridAnchors on each, which hands its
 * points back in level-0 pixels so that levels can be compared. ParabolaPeak stands apart and
 * keeps no state.
 */
#include "vision/align_anchors.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <utility>

namespace vision {

std::vector<cv::Point2f> GridAnchors(const cv::Mat& level, double to_level0,
                                     const AnchorGrid& grid) {
    cv::Mat response;
    cv::cornerMinEigenVal(level, response, 2 * grid.patch_radius + 1, 3);
    double strongest = 0;
    cv::minMaxLoc(response, nullptr, &strongest);
    std::vector<cv::Point2f> anchors;
    // A flat level has no response. Its threshold would be 0, and every cell would pass with a
    // meaningless anchor.
    if (strongest <= 0)
        return anchors;
    const int inner_width = level.cols - 2 * grid.margin;
    const int inner_height = level.rows - 2 * grid.margin;
    for (int gy = 0; gy < grid.rows; ++gy) {
        for (int gx = 0; gx < grid.columns; ++gx) {
            // Multiplying before dividing spreads the remainder: 100 pixels in 8 columns start at
            // 0, 12, 25, 37.
            const cv::Rect cell(grid.margin + gx * inner_width / grid.columns,
                                grid.margin + gy * inner_height / grid.rows,
                                inner_width / grid.columns, inner_height / grid.rows);
            if (cell.width <= 0 || cell.height <= 0)
                continue;
            double best = 0;
            cv::Point at;
            cv::minMaxLoc(response(cell), nullptr, &best, nullptr, &at);
            if (best < grid.min_corner * strongest)
                continue;
            anchors.emplace_back(static_cast<float>((cell.x + at.x) * to_level0),
                                 static_cast<float>((cell.y + at.y) * to_level0));
        }
    }
    return anchors;
}

AnchoredPicture AnchorPicture(const cv::Mat& picture, int min_level_side, const AnchorGrid& grid) {
    AnchoredPicture anchored;
    if (picture.empty())
        return anchored;
    anchored.levels.push_back(picture);
    // With a minimum of 48, a shorter side of 200 gives levels of 200, 100 and 50.
    while (std::min(anchored.levels.back().cols, anchored.levels.back().rows) / 2 >=
           min_level_side) {
        cv::Mat half;
        cv::pyrDown(anchored.levels.back(), half);
        anchored.levels.push_back(std::move(half));
    }
    for (std::size_t level = 0; level < anchored.levels.size(); ++level)
        anchored.anchors.push_back(
            GridAnchors(anchored.levels[level], static_cast<double>(1 << level), grid));
    return anchored;
}

double ParabolaPeak(double before, double best, double after) {
    const double curvature = before - 2.0 * best + after;
    // Flat or upward-curving samples have no top, so the best sample's own place stands.
    if (curvature >= 0)
        return 0;
    // Samples 0.8, 0.9, 0.6 give a curvature of -0.4 and an offset of -0.25, towards the higher
    // neighbour.
    return std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
}

}  // namespace vision

#pragma once
// What both alignments with a stored picture (a flat page's and a cylinder label's) are built
// from: the textured spots of each picture level they look for in the frame, and the sub-pixel
// place of a match score's peak.

#include <opencv2/core.hpp>
#include <vector>

namespace vision {

// The grid laid over a picture level: one anchor at most per cell.
struct AnchorGrid {
    int columns = 8;
    int rows = 8;
    int patch_radius = 6;      // of the patches later matched around the anchors
    int margin = 8;            // pixels of the level kept clear of the picture's edge
    double min_corner = 0.03;  // of the level's strongest corner response
};

// The strongest corner-like spot of each cell of `grid` over `level` (one level of a picture),
// in the picture's own pixels (`to_level0` scales the level up to it). A cell whose best is
// weaker than `min_corner` of the level's strongest has none: blank paper, or print in one
// direction only.
std::vector<cv::Point2f> GridAnchors(const cv::Mat& level, double to_level0,
                                     const AnchorGrid& grid);

// A picture halved level by level while its shorter side stays at least `min_level_side`, and
// each level's anchors (in level-0 pixels).
struct AnchoredPicture {
    std::vector<cv::Mat> levels;
    std::vector<std::vector<cv::Point2f>> anchors;
};
AnchoredPicture AnchorPicture(const cv::Mat& picture, int min_level_side, const AnchorGrid& grid);

// The offset in (-0.5, 0.5) of a parabola's top through three samples around the best one.
double ParabolaPeak(double before, double best, double after);

}  // namespace vision

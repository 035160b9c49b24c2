#pragma once
// Pulls a page's fit onto the page as the frame shows it, against the stored picture rather
// than the previous frame, so a still page does not wander and a moving one does not drift.
//
// Anchors are textured, corner-like spots of the picture, a few per cell of a grid over it,
// chosen once per level of the picture's pyramid. Each frame, every anchor's patch is warped
// into the frame by the current fit (from the picture level no smaller than the page as the
// frame shows it) and looked for around where the fit puts it by normalised cross-correlation,
// which is blind to the light's gain and offset there: falling-off light and a colour cast do
// not move a match. A patch that matches poorly (covered by a hand, washed out by glare) is
// left out, and a homography is fitted robustly to the rest, first at a coarser frame level
// when the fit may be several pixels off, then at the frame's own resolution to a fraction
// of a pixel. A pass whose fit moves the page's corners much further than it searched (its
// patches bunched in one part of the page) counts as failed.
//
// Not for: finding a page (the fit must be within a few pixels) or telling whether a fit is
// the page at all (picture_check.h). One thread: buffers are kept from call to call.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vision/frame_pyramid.h"

namespace vision {

struct Alignment {
    cv::Matx33d homography;  // picture pixels -> frame pixels
    int matched = 0;         // patches found in the frame
    int agreeing = 0;        // of those, the ones the homography fits
};

class PictureAlign {
  public:
    // `picture` (8-bit grey) stays owned by the caller; its levels and anchors are made here.
    explicit PictureAlign(const cv::Mat& picture);

    // The fit `homography` (picture pixels -> frame pixels) aligned with the frame, or none
    // when too few patches were found or agree. `reach` is how far off, in frame pixels, the
    // fit may be.
    std::optional<Alignment> Align(const FramePyramid& frame, const cv::Matx33d& homography,
                                   int reach = 8);

    bool Empty() const { return levels_.empty(); }

  private:
    struct Pass {
        int frame_level;
        int search;  // pixels of that level either side
    };
    std::optional<Alignment> Run(const FramePyramid& frame, const cv::Matx33d& homography,
                                 Pass pass);

    std::vector<cv::Mat> levels_;                    // the picture halved level by level
    std::vector<std::vector<cv::Point2f>> anchors_;  // per level, in level-0 picture pixels
    // The patch at `to_source` (patch pixels -> source level pixels), less its mean; false
    // when it is too flat to be found.
    bool SamplePatch(const cv::Mat& source, const cv::Matx33d& to_source);
    // The patch's normalised cross-correlation at each of window x window places from
    // `origin` (the top-left of the first) in `image`.
    void ScoreWindow(const cv::Mat& image, cv::Point origin, int window);

    std::vector<float> patch_;
    double patch_norm_ = 0;
    std::vector<float> scores_;
    std::vector<float> region_;  // ScoreWindow's search window, and its sums per row
    std::vector<int> row_sums_;
    std::vector<int> row_squares_;
    std::vector<float> products_;
    std::vector<cv::Point2f> picture_points_;
    std::vector<cv::Point2f> frame_points_;
    std::vector<unsigned char> inliers_;
};

}  // namespace vision

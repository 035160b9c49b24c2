#pragma once
// Whether a frame shows a page's picture where a fit puts it: the picture is warped into the
// frame by the fit, at a pyramid level of each where the page spans at most kCheckSide pixels
// (coarse enough that a fit a pixel or two off, or a blurred frame, still agrees), and the two
// are compared by normalised cross-correlation on a grid of cells over the page. Each cell's
// correlation is blind to the light's gain and offset there, so falling-off light and a colour
// cast do not count against the fit; cells of blank paper tell nothing and are left out; and
// the score is taken low in the order of the cells, not at the worst, so a hand over a quarter
// of the page does not fail a fit that is right everywhere else.
//
// Not for: finding or refining a fit; one thread (the buffers are kept from call to call).

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vision/frame_pyramid.h"

namespace vision {

// The largest side, in pixels of the level compared at, of the page's bounding box.
constexpr int kCheckSide = 160;
// Below this score the frame does not show the picture where the fit puts it.
constexpr double kMinAgreement = 0.4;

class PictureCheck {
  public:
    // `picture` (8-bit grey) stays owned by the caller; its levels are made here.
    explicit PictureCheck(const cv::Mat& picture);

    // The score in [-1, 1] of the fit `homography` (picture pixels -> frame pixels), or none
    // when the frame shows too little textured page to tell.
    std::optional<double> Agreement(const FramePyramid& frame, const cv::Matx33d& homography);

  private:
    std::vector<cv::Mat> levels_;  // the picture halved level by level, level 0 itself
    cv::Mat cells_;                // one label per grid cell, 1-based
    cv::Mat view_;
    cv::Mat labels_;
    std::vector<double> sums_;
    std::vector<double> scores_;
};

}  // namespace vision

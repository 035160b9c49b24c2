#pragma once
// Sub-pixel alignment of a page's fit against its picture. Keypoint positions are only as
// exact as the pyramid level they were found on (a pixel or two at the coarse levels, on the
// page's side and the frame's), so a fit to them is a pixel or more off at the page's corners.
// Here the picture is drawn where the fit says the frame shows it, at about the frame's
// scale; small patches of it around the fit's agreeing points are looked for in the frame
// within a few pixels (normalised cross-correlation, so light and contrast do not matter),
// each peak placed to a fraction of a pixel, and the homography fitted again to where the
// patches are (RANSAC, one pixel: a patch under a hand or in glare finds nothing alike and
// drops out). Twice, the second time from the first's result.
//
// Pure computation over const inputs; safe on the detection worker.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace vision {

// The fit `homography` (picture pixels -> frame pixels) sharpened, or none when too few
// patches agree or the result would move a corner of the picture by more than a few pixels
// (the fit was not near enough for a local search). `picture` and `frame` are 8-bit grey;
// `picture_points` are where to look (the fit's agreeing keypoints, in picture pixels).
std::optional<cv::Matx33d> AlignToPicture(const cv::Mat& picture, const cv::Mat& frame,
                                          const cv::Matx33d& homography,
                                          const std::vector<cv::Point2f>& picture_points);

}  // namespace vision

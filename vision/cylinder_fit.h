#pragma once
// The pose of a label round a cylinder (or a cone: two diameters) from matched points: its
// picture's pixels lie on the curved surface (target_geometry.h), so the fit is a PnP on
// those surface points, not a homography. From scratch it is found by USAC (three points a
// sample, a sequential test that turns a hopeless pose down after a few points), then
// polished by Levenberg-Marquardt on the points that agree.
//
// A pose is a plausible sight of the label when the camera is outside the cylinder, in front
// of it, the points that agree lie on the side facing the camera (a mirrored pose puts them
// round the back) and the label's visible part makes a shape of sensible size in the frame.
// The corners reported are those of the picture's middle half (TargetModel::CornerPoints),
// whichever part faces the camera; the visible outline is what the checks look at.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/target_geometry.h"

namespace vision {

// A label shows well under half of itself at once, so it keeps more features than a page:
// this many from its picture, and this many of them where a database must be kept small.
constexpr int kLabelFeatures = 2500;
constexpr int kSelectedLabelFeatures = 1000;

// The outline, in the label frame, of the part of the label the camera at this pose sees: its
// top rim between the two edges where the line of sight grazes the surface, then the bottom
// rim back. Empty when the camera is inside the cylinder.
std::vector<cv::Point3f> LabelOutline(const TargetModel& model, const cv::Vec3d& rvec,
                                      const cv::Vec3d& tvec, int steps = 24);

// Whether the surface at `picture_pixel` faces a camera at this pose.
bool FacesCamera(const TargetModel& model, cv::Point2f picture_pixel, const cv::Vec3d& rvec,
                 const cv::Vec3d& tvec);

// Where the pose puts the label's picture pixels in the frame; those on the side facing away
// from the camera far off the frame.
std::vector<cv::Point2f> ProjectFacing(const TargetModel& model, const Camera& camera,
                                       const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                                       const std::vector<cv::Point2f>& picture_pixels);

// The label's pose from matches; `previous` (a pose near this one) is used for a start only.
std::optional<TargetFit> FitCylinder(const TargetModel& model, const Camera& camera,
                                     const std::vector<cv::Point2f>& picture_points,
                                     const std::vector<cv::Point2f>& frame_points, int min_inliers,
                                     cv::Size frame, const TargetFit* previous = nullptr);

// Whether the pose is a plausible sight of the label (see above), given the agreeing points.
bool IsPlausibleLabelPose(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                          const cv::Vec3d& tvec, const std::vector<cv::Point2f>& agreeing,
                          cv::Size frame);

}  // namespace vision

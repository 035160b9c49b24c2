#pragma once
// Camera views of real labels round cylinders for the benches and tests, under the same
// conditions as the flat pages' views (page_views.h): the cylinder turned about its own axis
// by any angle (clean: within 30 degrees of its picture's centre column) so that part of the
// label is round the back, its axis leaning towards or away from the camera (tilt: 35-60
// degrees; otherwise within 20) and turned in the frame (clean: within 10 degrees), blur,
// light, a hand, JPEG and a desk background. Its area is that of the label's visible part.
//
// A view's truth is the cylinder's pose and the outline of the label's visible part (its top
// and bottom rims between the two edges the camera sees), so a found pose is scored by where
// it puts that outline, whichever part of the label faces the camera.

#include <optional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/feed/page_views.h"
#include "tools/feed/real_labels.h"
#include "vision/target_geometry.h"

namespace lumora::feed {

struct LabelTruth {
    cv::Vec3d rvec, tvec;              // camera-from-label
    std::vector<cv::Point3f> outline;  // label frame, the visible part's outline in order
};

struct LabelView {
    cv::Mat grey;
    std::optional<LabelTruth> truth;  // set when the label's visible part is wholly in view
};

// The label's model with `picture`'s size (the picture the tracker holds).
vision::TargetModel LabelModel(const LabelShape& shape, cv::Size picture);

// The outline, in the label frame, of the part of a cylinder seen from a camera at `pose`.
std::vector<cv::Point3f> VisibleOutline(const LabelShape& shape, const cv::Vec3d& rvec,
                                        const cv::Vec3d& tvec);

// The largest distance, in frame pixels, between the outline as `rvec`/`tvec` projects it and
// as the truth does.
double OutlineError(const LabelTruth& truth, const vision::Camera& camera, const cv::Vec3d& rvec,
                    const cv::Vec3d& tvec);

// The share of a width x height frame the truth's outline covers.
double OutlineArea(const LabelTruth& truth, const vision::Camera& camera, cv::Size frame);

// The truth of a label standing at `key`.
LabelTruth TruthAt(const LabelShape& shape, const PageKey& key);

// The pose (camera-from-label) in a column-major 4 x 4 matrix, as the tracker reports it.
void PoseOf(const std::array<double, 16>& matrix, cv::Vec3d& rvec, cv::Vec3d& tvec);

// The truth of a label whose rendered truth has this pose.
LabelTruth TruthOf(const LabelShape& shape, const std::array<double, 16>& matrix);

// A view of `label` (rendered from `sharp`, a sharper picture of it) under `condition`, its
// visible part covering `area` of the frame.
LabelView MakeLabelView(const RealLabel& label, const cv::Mat& sharp, Condition condition,
                        double area, std::mt19937& rng, int width, int height);

}  // namespace lumora::feed

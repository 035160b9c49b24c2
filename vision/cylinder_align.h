#pragma once
// Pulls a label's pose onto the label as the frame shows it, against the stored picture
// rather than the previous frame, so a still label does not wander and a moving one does not
// drift: the cylinder's counterpart of picture_align.h, in the label's unwrapped picture.
//
// Anchors are textured, corner-like spots of the picture, a few per cell of a grid over it,
// chosen once per level of the picture's pyramid. Each frame, every anchor on the side facing
// the camera (and not too close to the edges where the surface turns away) has its patch
// warped into the frame by the pose's local mapping there, from the picture level no smaller
// than the label as the frame shows it, and is looked for around where the pose puts it by
// normalised cross-correlation (blind to the light's gain and offset there). Patches that
// match poorly (a hand, glare) are left out; the pose is refitted to the rest on the
// cylinder's surface by Levenberg-Marquardt with the worst-fitting matches trimmed, first at
// a coarser frame level when the pose may be several pixels off, then at the frame's own
// resolution to a fraction of a pixel.
//
// Not for: finding a label (the pose must be within a few pixels). One thread: buffers are
// kept from call to call.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vision/frame_pyramid.h"
#include "vision/target_geometry.h"

namespace vision {

struct LabelAlignment {
    cv::Vec3d rvec, tvec;  // camera-from-label
    int matched = 0;       // patches found in the frame
    int agreeing = 0;      // of those, the ones the pose fits
};

class CylinderAlign {
  public:
    // `picture` (8-bit grey) stays owned by the caller; its levels and anchors are made here.
    CylinderAlign(const cv::Mat& picture, const TargetModel& model);

    // The pose aligned with the frame, or none when too few patches were found or agree.
    // `reach` is how far off, in frame pixels, the pose may be.
    std::optional<LabelAlignment> Align(const FramePyramid& frame, const Camera& camera,
                                        const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                                        int reach = 8);

    bool Empty() const { return levels_.empty(); }

  private:
    std::optional<LabelAlignment> Run(const FramePyramid& frame, const Camera& camera,
                                      const cv::Vec3d& rvec, const cv::Vec3d& tvec, int frame_level,
                                      int search);

    TargetModel model_;
    std::vector<cv::Mat> levels_;                    // the picture halved level by level
    std::vector<std::vector<cv::Point2f>> anchors_;  // per level, in level-0 picture pixels
    cv::Mat patch_;
    cv::Mat scores_;
    std::vector<cv::Point3f> surface_;
    std::vector<cv::Point2f> found_;
};

// A detection's fit of a label aligned with `picture` in the frame, when that finds it and the
// aligned pose is still a plausible sight of the label; true when the fit was moved.
bool AlignLabelFit(const cv::Mat& picture, const TargetModel& model, const FramePyramid& frame,
                   const Camera& camera, const std::vector<cv::Point2f>& agreeing, TargetFit& fit);

}  // namespace vision

#pragma once
// Follows one found label round a cylinder from frame to frame, within the frame loop's
// budget: pyramidal optical flow moves its points (started where the label's last motion
// carries them), the cylinder's PnP keeps those that agree, and the pose is then aligned
// with the stored picture itself in the label's unwrapped coordinates (cylinder_align.h) on
// every frame, so a still label does not wander and a long hold does not drift. The points
// move to where the aligned pose puts them; points lost to a hand, the frame's edge or the
// label turning away are replaced by the label's own keypoints on the side facing the camera.
// A pose the picture does not confirm on consecutive frames no longer holds.
//
// Not for: deciding statuses (the tracker does that from the quality), or threads.

#include <opencv2/core.hpp>
#include <vector>

#include "vision/cylinder_align.h"
#include "vision/frame_pyramid.h"
#include "vision/page_detector.h"
#include "vision/page_features.h"
#include "vision/target_geometry.h"

namespace vision {

struct TrackQuality;

class CylinderTrack {
  public:
    // `picture` (grey) and `features` stay owned by the caller and outlive the track.
    CylinderTrack(const TargetModel& model, const cv::Mat& picture, const PageFeatures& features,
                  const Detection& seed);

    TrackQuality Advance(const FramePyramid& previous, const FramePyramid& current,
                         const Camera& camera);

    const TargetFit& Fit() const { return fit_; }

  private:
    void Reseed(const Camera& camera, cv::Size frame);

    const TargetModel& model_;
    const PageFeatures& features_;
    TargetFit fit_;
    cv::Vec3d last_rvec_, last_tvec_;  // the pose a frame before fit_'s
    std::vector<cv::Point2f> picture_points_;
    std::vector<cv::Point2f> frame_points_;
    int seeded_ = 0;
    CylinderAlign align_;
    bool aligned_last_ = false;
    int unconfirmed_ = 0;    // consecutive frames the pose was doubtful
    int since_aligned_ = 0;  // frames since the picture last confirmed the pose
    std::vector<cv::Point2f> moved_;
    std::vector<unsigned char> status_;
    std::vector<float> error_;
};

// The share of the label's visible part that lies inside the frame.
double VisibleLabelFraction(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                            const cv::Vec3d& tvec, cv::Size frame);

}  // namespace vision

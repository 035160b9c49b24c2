#pragma once
// Follows one found target from frame to frame, within the frame loop's budget: pyramidal
// optical flow moves its points between the two frames' shared pyramids and a robust refit
// (homography for a page, PnP for a label) keeps those that agree; for pages the fit is then
// aligned with the stored picture itself on every frame (picture_align.h), so the corners
// neither wander on a still page nor drift over a long hold, and a page whose points the flow
// lost (a hand over them, a shake) is looked for where its last motion carries it. Points lost
// to occlusion or the frame's edge are replaced by the page's own keypoints where the aligned
// fit puts them. Every frame the picture, warped by the fit, is compared with the frame
// (picture_check.h): a fit the picture disowns on two frames in a row no longer holds, so a
// track that slid onto a hand or the desk is given up rather than reported; a fit the
// picture's own patches confirmed is not disowned for a poor overall agreement (a hand over
// part of the page). A flow fit that leaps away from the last motion and that the picture
// does not confirm is not taken. Buffers are kept from frame to frame.
//
// Not for: deciding statuses (the tracker does that from Quality()), or threads: one thread.

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "vision/cylinder_track.h"
#include "vision/frame_pyramid.h"
#include "vision/page_detector.h"
#include "vision/page_features.h"
#include "vision/picture_align.h"
#include "vision/picture_check.h"
#include "vision/target_geometry.h"

namespace vision {

struct TrackQuality {
    int inliers = 0;
    int points = 0;
    double visible = 0;  // fraction of the target's quad inside the frame
    bool ok = false;     // the fit held this frame
    // The picture's agreement with the frame where the fit puts it (picture_check.h), when
    // it could be told; a fit it disowns on consecutive frames does not hold.
    std::optional<double> agreement;
    // How far the fit's corners are from any view of the flat page through the camera (the
    // pose's own corners), over the quad's diagonal: a bent quad is no view of the page.
    double bend = 0;
    // The picture or the shape disowns the fit this frame (doubtful), or did on consecutive
    // frames, so the fit does not hold (disowned).
    bool doubtful = false;
    bool disowned = false;
    // The fit did not hold and the picture is no longer where it was last seen.
    bool gone = false;
};

class PageTrack {
  public:
    // `picture` (grey) and `features` stay owned by the caller and outlive the track.
    PageTrack(const TargetModel& model, const cv::Mat& picture, const PageFeatures& features,
              const Detection& seed);

    // Moves the track from `previous` (the frame its points are on) to `current`.
    TrackQuality Advance(const FramePyramid& previous, const FramePyramid& current,
                         const Camera& camera);

    const TargetFit& Fit() const { return fit_; }

  private:
    // True when the picture confirmed (and sharpened) the fit; `reach` as PictureAlign's.
    bool AlignToPicture(const FramePyramid& current, const Camera& camera, int reach);
    void Reseed(cv::Size frame);

    const TargetModel& model_;
    const PageFeatures& features_;
    std::unique_ptr<CylinderTrack> label_;  // a label round a cylinder is followed there
    TargetFit fit_;
    std::vector<cv::Point2f> picture_points_;
    std::vector<cv::Point2f> frame_points_;
    int seeded_ = 0;
    PictureCheck check_;
    PictureAlign align_;
    bool aligned_last_ = false;  // the last frame's fit was aligned with the picture
    int aligned_ = 0;            // patches that agreed with the last alignment
    int disowned_ = 0;           // consecutive frames the picture disagreed with the fit
    cv::Mat view_;               // the picture as the fit says the frame shows it, with a border
    std::vector<cv::Point2f> moved_;
    std::vector<unsigned char> status_;
    std::vector<float> error_;
    cv::Matx33d motion_ = cv::Matx33d::eye();  // last frame-to-frame motion of the corners
};

}  // namespace vision

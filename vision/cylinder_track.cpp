#include "vision/cylinder_track.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/flow_points.h"

#include "vision/cylinder_fit.h"
#include "vision/page_track.h"

namespace vision {
namespace {

constexpr int kMaxPoints = 150;
constexpr int kAlignReach = 3;     // pixels the flow's pose may be off while it holds well
constexpr int kRoughReach = 8;     // the same after a rough frame
constexpr int kRecoverReach = 16;  // the same for a pose carried by the last motion
constexpr int kMinFitPoints = 8;
constexpr int kReseedBelow = 60;
constexpr int kUnconfirmedFrames = 3;
// Flow points that carry a pose the picture did not confirm, for at most this many frames.
constexpr int kHeldInliers = 20;
constexpr int kHeldFrames = 3;  // a blurred frame or two does not end a track

// The pose one more frame along the motion between `before` and `now`.
void Extrapolate(const cv::Vec3d& r_before, const cv::Vec3d& t_before, const cv::Vec3d& r_now,
                 const cv::Vec3d& t_now, cv::Vec3d& r_next, cv::Vec3d& t_next) {
    cv::Matx33d before;
    cv::Matx33d now;
    cv::Rodrigues(r_before, before);
    cv::Rodrigues(r_now, now);
    const cv::Matx33d step = now * before.t();
    cv::Rodrigues(step * now, r_next);
    t_next = t_now + (t_now - t_before);
}

}  // namespace

double VisibleLabelFraction(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                            const cv::Vec3d& tvec, cv::Size frame) {
    const auto outline = LabelOutline(model, rvec, tvec, 12);
    if (outline.empty())
        return 0;
    std::vector<cv::Point2f> shown;
    cv::projectPoints(outline, rvec, tvec, camera.matrix, camera.distortion, shown);
    std::vector<cv::Point2f> hull;
    cv::convexHull(shown, hull);
    return VisibleShare(hull, frame);
}

CylinderTrack::CylinderTrack(const TargetModel& model, const cv::Mat& picture,
                             const PageFeatures& features, const Detection& seed)
    : model_(model),
      features_(features),
      fit_(seed.fit),
      last_rvec_(seed.fit.rvec),
      last_tvec_(seed.fit.tvec),
      picture_points_(seed.picture_points),
      frame_points_(seed.frame_points),
      align_(picture, model) {
    if (static_cast<int>(picture_points_.size()) > kMaxPoints) {
        picture_points_.resize(kMaxPoints);
        frame_points_.resize(kMaxPoints);
    }
    seeded_ = static_cast<int>(picture_points_.size());
}

TrackQuality CylinderTrack::Advance(const FramePyramid& previous, const FramePyramid& current,
                                    const Camera& camera) {
    TrackQuality quality;
    const cv::Size size = current.Size();
    TargetFit predicted = fit_;
    Extrapolate(last_rvec_, last_tvec_, fit_.rvec, fit_.tvec, predicted.rvec, predicted.tvec);
    if (!frame_points_.empty()) {
        // Each point starts where the label's last motion would carry it.
        moved_ = ProjectFacing(model_, camera, predicted.rvec, predicted.tvec, picture_points_);
        for (std::size_t i = 0; i < moved_.size(); ++i) {
            if (!InsideFrame(moved_[i], size, 0))
                moved_[i] = frame_points_[i];
        }
        FollowByFlow(previous, current, picture_points_, frame_points_, moved_, status_, error_);
    }
    quality.points = static_cast<int>(frame_points_.size());
    auto fit =
        FitTarget(model_, camera, picture_points_, frame_points_, kMinFitPoints, size, &predicted);
    const cv::Vec3d r_before = fit_.rvec;
    const cv::Vec3d t_before = fit_.tvec;
    if (fit) {
        KeepWhere(fit->inliers, picture_points_, frame_points_);
        quality.inliers = fit->inlier_count;
        fit_ = std::move(*fit);
    } else {
        fit_.rvec = predicted.rvec;
        fit_.tvec = predicted.tvec;
    }
    const bool steady = fit && aligned_last_ && quality.inliers * 4 >= quality.points * 3;
    const int reach = !fit ? kRecoverReach : steady ? kAlignReach : kRoughReach;
    const auto aligned = align_.Align(current, camera, fit_.rvec, fit_.tvec, reach);
    aligned_last_ = aligned.has_value();
    if (aligned) {
        fit_.rvec = aligned->rvec;
        fit_.tvec = aligned->tvec;
        quality.inliers = std::max(quality.inliers, aligned->agreeing);
        quality.agreement = static_cast<double>(aligned->agreeing) / std::max(1, aligned->matched);
        // The points move to where the picture says they are: no drift across frames.
        frame_points_ = ProjectFacing(model_, camera, fit_.rvec, fit_.tvec, picture_points_);
        std::vector<unsigned char> keep(frame_points_.size());
        for (std::size_t i = 0; i < keep.size(); ++i)
            keep[i] = InsideFrame(frame_points_[i], size, 1.0f);
        KeepWhere(keep, picture_points_, frame_points_);
    }
    fit_.corners = ProjectCorners(model_, camera, fit_.rvec, fit_.tvec);
    if (fit || aligned) {
        // A frame the picture cannot confirm (blurred by a fast move, say) is doubtful unless
        // most of the flow's points still agree on the pose.
        since_aligned_ = aligned ? 0 : since_aligned_ + 1;
        const bool held = fit && since_aligned_ <= kHeldFrames && quality.inliers >= kHeldInliers &&
                          quality.inliers * 4 >= quality.points * 3;
        quality.doubtful = !aligned && !held;
        unconfirmed_ = quality.doubtful ? unconfirmed_ + 1 : 0;
        quality.disowned = unconfirmed_ >= kUnconfirmedFrames;
        quality.ok = !quality.disowned;
        last_rvec_ = r_before;
        last_tvec_ = t_before;
    } else {
        // Lost by the flow and not where its motion carries it either.
        fit_.rvec = r_before;
        fit_.tvec = t_before;
        fit_.corners = ProjectCorners(model_, camera, fit_.rvec, fit_.tvec);
        last_rvec_ = r_before;
        last_tvec_ = t_before;
        quality.gone = true;
    }
    quality.visible = VisibleLabelFraction(model_, camera, fit_.rvec, fit_.tvec, size);
    const int low = std::max(kReseedBelow, seeded_ / 2);
    if (aligned && static_cast<int>(picture_points_.size()) < low)
        Reseed(camera, size);
    return quality;
}

void CylinderTrack::Reseed(const Camera& camera, cv::Size frame) {
    std::vector<cv::Point2f> candidates;
    for (const auto& keypoint : features_.keypoints)
        candidates.push_back(keypoint.pt);
    if (candidates.empty())
        return;
    const auto projected = ProjectFacing(model_, camera, fit_.rvec, fit_.tvec, candidates);
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < projected.size(); ++i) {
        if (InsideFrame(projected[i], frame, 8.0f))
            inside.push_back(i);
    }
    if (inside.empty())
        return;
    picture_points_.clear();
    frame_points_.clear();
    const std::size_t step = std::max<std::size_t>(1, inside.size() / kMaxPoints);
    for (std::size_t k = 0; k < inside.size() && picture_points_.size() < kMaxPoints; k += step) {
        picture_points_.push_back(candidates[inside[k]]);
        frame_points_.push_back(projected[inside[k]]);
    }
    seeded_ = static_cast<int>(picture_points_.size());
}

}  // namespace vision

#include "vision/page_track.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/flow_points.h"

namespace vision {
namespace {

constexpr int kMaxPoints = 120;
constexpr int kAlignReach = 3;     // pixels the flow's fit may be off while it holds well
constexpr int kRoughReach = 8;     // the same after a rough frame (few points, no alignment)
constexpr int kRecoverReach = 16;  // the same for a fit carried by the last motion
constexpr int kMinFitPoints = 8;
constexpr int kReseedBelow = 60;  // points; a fresh detection brings fewer
constexpr int kDisownedFrames = 2;
constexpr double kMaxBend = 0.06;  // a single blurred or glaring frame does not end a track

// The largest distance between the fit's corners and its pose's, over the quad's diagonal.
double Bend(const TargetModel& model, const Camera& camera, const TargetFit& fit) {
    if (model.shape != TargetModel::Shape::Plane)
        return 0;
    const Corners posed = ProjectCorners(model, camera, fit.rvec, fit.tvec);
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, cv::norm(posed[i] - fit.corners[i]));
    const double diagonal = std::max(cv::norm(fit.corners[0] - fit.corners[2]),
                                     cv::norm(fit.corners[1] - fit.corners[3]));
    return diagonal > 0 ? worst / diagonal : 1.0;
}

Corners Moved(const cv::Matx33d& motion, const Corners& corners) {
    Corners moved{};
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Vec3d v = motion * cv::Vec3d(corners[i].x, corners[i].y, 1.0);
        moved[i] = cv::Point2f(static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2]));
    }
    return moved;
}

double LargestMove(const Corners& a, const Corners& b) {
    double largest = 0;
    for (std::size_t i = 0; i < 4; ++i)
        largest = std::max(largest, cv::norm(a[i] - b[i]));
    return largest;
}

}  // namespace

PageTrack::PageTrack(const TargetModel& model, const cv::Mat& picture, const PageFeatures& features,
                     const Detection& seed)
    : model_(model),
      features_(features),
      label_(model.shape == TargetModel::Shape::Plane
                 ? nullptr
                 : std::make_unique<CylinderTrack>(model, picture, features, seed)),
      fit_(seed.fit),
      picture_points_(seed.picture_points),
      frame_points_(seed.frame_points),
      check_(model.shape == TargetModel::Shape::Plane ? picture : cv::Mat()),
      align_(model.shape == TargetModel::Shape::Plane ? picture : cv::Mat()) {
    if (static_cast<int>(picture_points_.size()) > kMaxPoints) {
        picture_points_.resize(kMaxPoints);
        frame_points_.resize(kMaxPoints);
    }
    seeded_ = static_cast<int>(picture_points_.size());
}

TrackQuality PageTrack::Advance(const FramePyramid& previous, const FramePyramid& current,
                                const Camera& camera) {
    if (label_) {
        const TrackQuality quality = label_->Advance(previous, current, camera);
        fit_ = label_->Fit();
        return quality;
    }
    TrackQuality quality;
    const cv::Size size = current.Size();
    if (!frame_points_.empty()) {
        // Start each point where the last motion would carry it: fast moves stay in reach.
        cv::perspectiveTransform(frame_points_, moved_, cv::Mat(motion_));
        FollowByFlow(previous, current, picture_points_, frame_points_, moved_, status_, error_);
    }
    quality.points = static_cast<int>(frame_points_.size());
    auto fit =
        FitTarget(model_, camera, picture_points_, frame_points_, kMinFitPoints, size, &fit_);
    const TargetFit last_fit = fit_;
    const Corners& corners_before = last_fit.corners;
    const cv::Matx33d& last_seen = last_fit.homography;
    if (fit) {
        KeepWhere(fit->inliers, picture_points_, frame_points_);
        quality.inliers = fit->inlier_count;
        fit_ = std::move(*fit);
    } else {
        // Lost by the flow (a hand over most of its points, a shake): the picture is looked
        // for where the last motion carries the page.
        fit_.homography = motion_ * fit_.homography;
    }
    // Each frame the fit is pulled onto the picture itself; the flow only brings it near.
    // A fit that held well on points the last alignment placed is within a few pixels.
    const bool steady = fit && aligned_last_ && quality.inliers * 4 >= quality.points * 3;
    const int reach = !fit ? kRecoverReach : steady ? kAlignReach : kRoughReach;
    bool aligned = AlignToPicture(current, camera, reach);
    if (fit && !aligned &&
        LargestMove(fit_.corners, Moved(motion_, corners_before)) > kRecoverReach) {
        // The flow's fit leapt where the last motion does not take the page, and the picture
        // does not confirm it (points bunched at a hand's edge swing the far corners): it is
        // not taken, and the page is looked for where the last motion carries it.
        fit.reset();
        quality.inliers = 0;
        fit_ = last_fit;
        fit_.homography = motion_ * last_seen;
        aligned = AlignToPicture(current, camera, kRecoverReach);
    }
    aligned_last_ = aligned;
    if (aligned)
        quality.inliers = std::max(quality.inliers, aligned_);
    if (fit || aligned) {
        quality.agreement = check_.Agreement(current, fit_.homography);
        quality.bend = Bend(model_, camera, fit_);
        // Patches of the picture found where the fit puts them outweigh a poor overall
        // agreement: a hand over part of the page lowers the one, not the other.
        quality.doubtful = quality.bend > kMaxBend ||
                           (!aligned && quality.agreement && *quality.agreement < kMinAgreement);
        if (quality.doubtful)
            ++disowned_;
        else if (quality.agreement)
            disowned_ = 0;
        quality.disowned = disowned_ >= kDisownedFrames;
        quality.ok = !quality.disowned;
        const cv::Mat motion =
            cv::getPerspectiveTransform(corners_before.data(), fit_.corners.data());
        motion_ = motion.empty() ? cv::Matx33d::eye() : cv::Matx33d(motion);
    } else {
        fit_.homography = last_seen;
        motion_ = cv::Matx33d::eye();
        // Is the page still where it was last seen (under a hand, blurred by a shake), or
        // gone from there?
        quality.agreement = check_.Agreement(current, fit_.homography);
        // A fit the picture or the shape doubted last frame, on a frame where the picture
        // cannot be told, is no sign of the page either.
        quality.gone = quality.agreement ? *quality.agreement < kMinAgreement : disowned_ > 0;
    }
    quality.visible = VisibleFraction(fit_.corners, size);
    // New points only where the picture confirmed the fit: a rough fit would seed them off
    // their features, and the next frames would follow the wrong texture.
    const int low = std::max(kReseedBelow, seeded_ / 2);
    if (aligned && static_cast<int>(picture_points_.size()) < low)
        Reseed(size);
    return quality;
}

bool PageTrack::AlignToPicture(const FramePyramid& current, const Camera& camera, int reach) {
    if (align_.Empty())
        return false;
    const auto aligned = align_.Align(current, fit_.homography, reach);
    if (!aligned)
        return false;
    TargetFit refit = fit_;
    refit.homography = aligned->homography;
    const auto pixels = model_.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(source, corners, cv::Mat(refit.homography));
    std::copy(corners.begin(), corners.end(), refit.corners.begin());
    if (!IsPlausibleQuad(refit.corners, current.Size()))
        return false;
    SolvePose(model_, camera, refit);
    fit_ = std::move(refit);
    aligned_ = aligned->agreeing;
    // The points themselves move to where the picture says they are: no drift across frames.
    if (!picture_points_.empty())
        cv::perspectiveTransform(picture_points_, frame_points_, cv::Mat(fit_.homography));
    return true;
}

void PageTrack::Reseed(cv::Size frame) {
    std::vector<cv::Point2f> candidates;
    for (const auto& keypoint : features_.keypoints)
        candidates.push_back(keypoint.pt);
    if (candidates.empty())
        return;
    std::vector<cv::Point2f> projected;
    if (model_.shape == TargetModel::Shape::Plane) {
        cv::perspectiveTransform(candidates, projected, cv::Mat(fit_.homography));
    } else {
        return;  // a label keeps the points it has: its back faces away from the camera
    }
    picture_points_.clear();
    frame_points_.clear();
    const std::size_t step = std::max<std::size_t>(1, candidates.size() / (2 * kMaxPoints));
    for (std::size_t i = 0; i < candidates.size() && picture_points_.size() < kMaxPoints;
         i += step) {
        if (InsideFrame(projected[i], frame, 8.0f)) {
            picture_points_.push_back(candidates[i]);
            frame_points_.push_back(projected[i]);
        }
    }
    seeded_ = static_cast<int>(picture_points_.size());
}

}  // namespace vision

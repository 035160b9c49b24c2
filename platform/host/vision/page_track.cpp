/*
 * Follows one page from frame to frame, starting from a detection. Advance carries the points
 * along with optical flow, fits the page to them, lets Refine correct that fit against the page's
 * own picture, and calls Reseed when a refined track runs low on points. The picture points and
 * frame points are parallel lists, so whatever drops or replaces an entry must do so in both. The
 * frame points belong to the last frame processed, so each call must be given that frame as the
 * previous one.
 */
#include "platform/host/vision/page_track.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace platform::vision {
namespace {

constexpr int kMaxPoints = 160;
constexpr int kMinFitPoints = 8;
constexpr int kReseedBelow = 60;  // points; a fresh detection brings fewer

// Each flow search stops after 20 iterations or once a step moves the point less than 0.03 pixels.
const cv::TermCriteria kFlowStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);

bool InsideFrame(cv::Point2f p, cv::Size frame, float margin) {
    return p.x >= margin && p.y >= margin && p.x < static_cast<float>(frame.width) - margin &&
           p.y < static_cast<float>(frame.height) - margin;
}

// Keeps the entries of both lists where keep[i] is set.
void KeepWhere(const std::vector<unsigned char>& keep, std::vector<cv::Point2f>& a,
               std::vector<cv::Point2f>& b) {
    // Compacts in place: out never passes i, so no entry is overwritten before it is read. Flags
    // 1, 0, 1 move entry 2 into slot 1 and leave two entries.
    std::size_t out = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            a[out] = a[i];
            b[out] = b[i];
            ++out;
        }
    }
    a.resize(out);
    b.resize(out);
}

}  // namespace

// The seed's points lie in the frame the detection was made on, so the first Advance has to start
// from that frame, as AdoptDetections does.
PageTrack::PageTrack(const TargetModel& model, const cv::Mat& picture, const PageFeatures& features,
                     const Detection& seed)
    : model_(model),
      picture_(picture),
      features_(features),
      fit_(seed.fit),
      picture_points_(seed.picture_points),
      frame_points_(seed.frame_points) {
    if (static_cast<int>(picture_points_.size()) > kMaxPoints) {
        picture_points_.resize(kMaxPoints);
        frame_points_.resize(kMaxPoints);
    }
    // Size of the latest seeding, against which Advance judges how far the track has thinned.
    seeded_ = static_cast<int>(picture_points_.size());
}

TrackQuality PageTrack::Advance(const cv::Mat& previous, const cv::Mat& current,
                                const Camera& camera) {
    TrackQuality quality;
    bool refined = false;
    if (!frame_points_.empty()) {
        // Start each point where the last motion would carry it: fast moves stay in reach.
        std::vector<cv::Point2f> moved;
        cv::perspectiveTransform(frame_points_, moved, cv::Mat(motion_));
        std::vector<unsigned char> status;
        std::vector<float> error;
        cv::calcOpticalFlowPyrLK(previous, current, frame_points_, moved, status, error,
                                 cv::Size(21, 21), 3, kFlowStop, cv::OPTFLOW_USE_INITIAL_FLOW);
        // A point that flowed to within a pixel of the border is dropped even if the flow reports
        // success.
        for (std::size_t i = 0; i < status.size(); ++i)
            status[i] = status[i] && InsideFrame(moved[i], current.size(), 1.0f);
        frame_points_ = std::move(moved);
        KeepWhere(status, picture_points_, frame_points_);
    }
    quality.points = static_cast<int>(frame_points_.size());
    auto fit = FitTarget(model_, camera, picture_points_, frame_points_, kMinFitPoints,
                         current.size(), &fit_);
    if (fit) {
        // Must come before the move below, which takes the inlier flags along with the fit.
        KeepWhere(fit->inliers, picture_points_, frame_points_);
        quality.inliers = fit->inlier_count;
        const Corners before = fit_.corners;
        fit_ = std::move(*fit);
        refined = Refine(current, camera);
        quality.ok = true;
        // Taken after Refine, so the motion that predicts the next frame includes the correction.
        // A failed fit resets it to identity instead, and the next search starts from where the
        // points are.
        const cv::Mat motion = cv::getPerspectiveTransform(before.data(), fit_.corners.data());
        motion_ = motion.empty() ? cv::Matx33d::eye() : cv::Matx33d(motion);
    } else {
        motion_ = cv::Matx33d::eye();
    }
    // After a failed fit this still measures the last good corners, since fit_ was not replaced.
    quality.visible = VisibleFraction(fit_.corners, current.size());
    // New points only where the picture confirmed the fit: a rough fit would seed them off
    // their features, and the next frames would follow the wrong texture.
    const int low = std::max(kReseedBelow, seeded_ / 2);
    if (refined && static_cast<int>(picture_points_.size()) < low)
        Reseed(current.size());
    return quality;
}

// Renders the picture through the current fit and measures how far the real frame departs from it.
// All results are built in locals, so a false return leaves the fit and the points as Advance set
// them. Limited to planes, as one homography cannot describe a curved label.
bool PageTrack::Refine(const cv::Mat& current, const Camera& camera) {
    if (model_.shape != TargetModel::Shape::Plane || picture_points_.size() < kMinFitPoints)
        return false;
    const cv::Rect frame_box(0, 0, current.cols, current.rows);
    std::vector<cv::Point2f> quad(fit_.corners.begin(), fit_.corners.end());
    // Adds 8 pixels on each side, then clips to the frame: a box at (100, 50) of 200 by 100
    // becomes (92, 42) of 216 by 116.
    const cv::Rect roi = (cv::boundingRect(quad) + cv::Size(16, 16) - cv::Point(8, 8)) & frame_box;
    if (roi.area() < 64)
        return false;
    // The picture as the fit says the frame shows it, in the region's coordinates.
    const cv::Matx33d shift(1, 0, -roi.x, 0, 1, -roi.y, 0, 0, 1);
    cv::Mat view;
    cv::warpPerspective(picture_, view, cv::Mat(shift * fit_.homography), roi.size(),
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    std::vector<cv::Point2f> predicted;
    cv::perspectiveTransform(picture_points_, predicted, cv::Mat(shift * fit_.homography));
    std::vector<cv::Point2f> found;
    std::vector<unsigned char> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(view, current(roi), predicted, found, status, error, cv::Size(15, 15),
                             1, kFlowStop);
    std::vector<cv::Point2f> model_points;
    std::vector<cv::Point2f> refined;
    for (std::size_t i = 0; i < status.size(); ++i) {
        // What remains between prediction and frame is the fit's error. Offsets of 6 pixels or
        // more are discarded: (4, 4) gives 32 and stays, (5, 4) gives 41 and goes.
        const cv::Point2f delta = found[i] - predicted[i];
        if (status[i] && delta.dot(delta) < 36.0f) {
            model_points.push_back(picture_points_[i]);
            refined.push_back(found[i] +
                              cv::Point2f(static_cast<float>(roi.x), static_cast<float>(roi.y)));
        }
    }
    // At least half the points must be found again, and never fewer than 8: 100 points need 50,
    // while 12 need 8.
    if (model_points.size() < picture_points_.size() / 2 || model_points.size() < kMinFitPoints)
        return false;
    std::vector<unsigned char> inliers;
    const cv::Mat h = cv::findHomography(model_points, refined, cv::RANSAC, 1.5, inliers);
    if (h.empty())
        return false;
    std::vector<cv::Point2f> in_model;
    std::vector<cv::Point2f> in_frame;
    for (std::size_t i = 0; i < inliers.size(); ++i) {
        if (inliers[i]) {
            in_model.push_back(model_points[i]);
            in_frame.push_back(refined[i]);
        }
    }
    if (in_model.size() < kMinFitPoints)
        return false;
    // Method 0 weighs all the points it is given, which is why the RANSAC outliers are removed
    // first.
    const cv::Mat least_squares = cv::findHomography(in_model, in_frame, 0);
    if (least_squares.empty())
        return false;
    TargetFit refit = fit_;
    refit.homography = cv::Matx33d(least_squares);
    const auto pixels = model_.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(source, corners, least_squares);
    std::copy(corners.begin(), corners.end(), refit.corners.begin());
    if (!IsPlausibleQuad(refit.corners, current.size()))
        return false;
    SolvePose(model_, camera, refit);
    // The commit point: from here on the fit and the frame points change together.
    fit_ = std::move(refit);
    // The points themselves move to where the picture says they are: no drift across frames.
    cv::perspectiveTransform(picture_points_, frame_points_, least_squares);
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
    // Cleared after the early returns, so a track that cannot be reseeded keeps its old points.
    // The new set replaces the old one rather than adding to it.
    picture_points_.clear();
    frame_points_.clear();
    // Strides through the keypoints aiming at twice the cap, which leaves spares for those outside
    // the frame. With 2000 keypoints the step is 2000 / 320 = 6; below 640 it is 1.
    const std::size_t step = std::max<std::size_t>(1, candidates.size() / (2 * kMaxPoints));
    for (std::size_t i = 0; i < candidates.size() && picture_points_.size() < kMaxPoints;
         i += step) {
        // The margin is wider than the one pixel Advance demands, so a new point is not lost at
        // the first small move.
        if (InsideFrame(projected[i], frame, 8.0f)) {
            picture_points_.push_back(candidates[i]);
            frame_points_.push_back(projected[i]);
        }
    }
    seeded_ = static_cast<int>(picture_points_.size());
}

}  // namespace platform::vision

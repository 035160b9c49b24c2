#include "platform/host/vision/page_track.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace platform::vision {
namespace {

constexpr int kMaxPoints = 160;
constexpr int kMinFitPoints = 8;

const cv::TermCriteria kFlowStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03);

bool InsideFrame(cv::Point2f p, cv::Size frame, float margin) {
    return p.x >= margin && p.y >= margin && p.x < static_cast<float>(frame.width) - margin &&
           p.y < static_cast<float>(frame.height) - margin;
}

// Keeps the entries of both lists where keep[i] is set.
void KeepWhere(const std::vector<unsigned char>& keep, std::vector<cv::Point2f>& a,
               std::vector<cv::Point2f>& b) {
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
    seeded_ = static_cast<int>(picture_points_.size());
}

TrackQuality PageTrack::Advance(const cv::Mat& previous, const cv::Mat& current,
                                const Camera& camera) {
    TrackQuality quality;
    if (!frame_points_.empty()) {
        std::vector<cv::Point2f> moved;
        std::vector<unsigned char> status;
        std::vector<float> error;
        cv::calcOpticalFlowPyrLK(previous, current, frame_points_, moved, status, error,
                                 cv::Size(21, 21), 3, kFlowStop);
        for (std::size_t i = 0; i < status.size(); ++i)
            status[i] = status[i] && InsideFrame(moved[i], current.size(), 1.0f);
        frame_points_ = std::move(moved);
        KeepWhere(status, picture_points_, frame_points_);
    }
    quality.points = static_cast<int>(frame_points_.size());
    auto fit = FitTarget(model_, camera, picture_points_, frame_points_, kMinFitPoints,
                         current.size(), &fit_);
    if (fit) {
        KeepWhere(fit->inliers, picture_points_, frame_points_);
        quality.inliers = fit->inlier_count;
        fit_ = std::move(*fit);
        Refine(current, camera);
        quality.ok = true;
    }
    quality.visible = VisibleFraction(fit_.corners, current.size());
    if (quality.ok && static_cast<int>(picture_points_.size()) < std::max(24, seeded_ / 2))
        Reseed(current.size());
    return quality;
}

void PageTrack::Refine(const cv::Mat& current, const Camera& camera) {
    if (model_.shape != TargetModel::Shape::Plane || picture_points_.size() < kMinFitPoints)
        return;
    const cv::Rect frame_box(0, 0, current.cols, current.rows);
    std::vector<cv::Point2f> quad(fit_.corners.begin(), fit_.corners.end());
    const cv::Rect roi = (cv::boundingRect(quad) + cv::Size(16, 16) - cv::Point(8, 8)) & frame_box;
    if (roi.area() < 64)
        return;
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
        const cv::Point2f delta = found[i] - predicted[i];
        if (status[i] && delta.dot(delta) < 9.0f) {
            model_points.push_back(picture_points_[i]);
            refined.push_back(found[i] +
                              cv::Point2f(static_cast<float>(roi.x), static_cast<float>(roi.y)));
        }
    }
    if (model_points.size() < picture_points_.size() / 2 || model_points.size() < kMinFitPoints)
        return;
    std::vector<unsigned char> inliers;
    const cv::Mat h = cv::findHomography(model_points, refined, cv::RANSAC, 1.5, inliers);
    if (h.empty())
        return;
    std::vector<cv::Point2f> in_model;
    std::vector<cv::Point2f> in_frame;
    for (std::size_t i = 0; i < inliers.size(); ++i) {
        if (inliers[i]) {
            in_model.push_back(model_points[i]);
            in_frame.push_back(refined[i]);
        }
    }
    if (in_model.size() < kMinFitPoints)
        return;
    const cv::Mat least_squares = cv::findHomography(in_model, in_frame, 0);
    if (least_squares.empty())
        return;
    TargetFit refit = fit_;
    refit.homography = cv::Matx33d(least_squares);
    const auto pixels = model_.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(source, corners, least_squares);
    std::copy(corners.begin(), corners.end(), refit.corners.begin());
    if (!IsPlausibleQuad(refit.corners, current.size()))
        return;
    SolvePose(model_, camera, refit);
    fit_ = std::move(refit);
    // The points themselves move to where the picture says they are: no drift across frames.
    cv::perspectiveTransform(picture_points_, frame_points_, least_squares);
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

}  // namespace platform::vision

#include "vision/page_track.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace vision {
namespace {

constexpr int kMaxPoints = 120;
constexpr int kRefineEvery = 3;  // frames
constexpr int kMinFitPoints = 8;
constexpr int kReseedBelow = 60;  // points; a fresh detection brings fewer
constexpr int kDisownedFrames = 2;
constexpr double kMaxBend = 0.06;  // a single blurred or glaring frame does not end a track

const cv::TermCriteria kFlowStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03);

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

}  // namespace

PageTrack::PageTrack(const TargetModel& model, const cv::Mat& picture, const PageFeatures& features,
                     const Detection& seed)
    : model_(model),
      picture_(picture),
      features_(features),
      fit_(seed.fit),
      picture_points_(seed.picture_points),
      frame_points_(seed.frame_points),
      check_(model.shape == TargetModel::Shape::Plane ? picture : cv::Mat()) {
    if (static_cast<int>(picture_points_.size()) > kMaxPoints) {
        picture_points_.resize(kMaxPoints);
        frame_points_.resize(kMaxPoints);
    }
    seeded_ = static_cast<int>(picture_points_.size());
    since_refined_ = kRefineEvery;  // the first frame looks at the picture
}

TrackQuality PageTrack::Advance(const FramePyramid& previous, const FramePyramid& current,
                                const Camera& camera) {
    TrackQuality quality;
    const cv::Size size = current.Size();
    const std::size_t before = frame_points_.size();
    if (!frame_points_.empty()) {
        // Start each point where the last motion would carry it: fast moves stay in reach.
        cv::perspectiveTransform(frame_points_, moved_, cv::Mat(motion_));
        cv::calcOpticalFlowPyrLK(previous.ForFlow(), current.ForFlow(), frame_points_, moved_,
                                 status_, error_, kFlowWindow, kFlowLevels, kFlowStop,
                                 cv::OPTFLOW_USE_INITIAL_FLOW);
        for (std::size_t i = 0; i < status_.size(); ++i)
            status_[i] = status_[i] && InsideFrame(moved_[i], size, 1.0f);
        std::swap(frame_points_, moved_);
        KeepWhere(status_, picture_points_, frame_points_);
    }
    quality.points = static_cast<int>(frame_points_.size());
    auto fit =
        FitTarget(model_, camera, picture_points_, frame_points_, kMinFitPoints, size, &fit_);
    bool refined = false;
    if (fit) {
        KeepWhere(fit->inliers, picture_points_, frame_points_);
        quality.inliers = fit->inlier_count;
        const Corners corners_before = fit_.corners;
        fit_ = std::move(*fit);
        // The picture is looked at again when the flow may have slipped: on the first frames,
        // every few frames, and when many points were lost.
        const bool lost_many = picture_points_.size() * 4 < before * 3;
        if (since_refined_ >= kRefineEvery || lost_many)
            refined = Refine(current, camera);
        since_refined_ = refined ? 0 : since_refined_ + 1;
        quality.agreement = check_.Agreement(current, fit_.homography);
        quality.bend = Bend(model_, camera, fit_);
        quality.doubtful =
            quality.bend > kMaxBend || (quality.agreement && *quality.agreement < kMinAgreement);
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
        motion_ = cv::Matx33d::eye();
        // Lost by the flow: is the page still where it was last seen (under a hand, blurred
        // by a shake), or gone from there?
        quality.agreement = check_.Agreement(current, fit_.homography);
        quality.gone = quality.agreement && *quality.agreement < kMinAgreement;
    }
    quality.visible = VisibleFraction(fit_.corners, size);
    // New points only where the picture confirmed the fit: a rough fit would seed them off
    // their features, and the next frames would follow the wrong texture.
    const int low = std::max(kReseedBelow, seeded_ / 2);
    if (refined && static_cast<int>(picture_points_.size()) < low)
        Reseed(size);
    return quality;
}

bool PageTrack::Refine(const FramePyramid& current, const Camera& camera) {
    if (model_.shape != TargetModel::Shape::Plane || picture_points_.size() < kMinFitPoints ||
        !current.HasDerivatives())
        return false;
    const cv::Size size = current.Size();
    const cv::Rect frame_box(0, 0, size.width, size.height);
    std::vector<cv::Point2f> quad(fit_.corners.begin(), fit_.corners.end());
    const cv::Rect roi = (cv::boundingRect(quad) + cv::Size(16, 16) - cv::Point(8, 8)) & frame_box;
    if (roi.area() < 64)
        return false;
    // The view is warped with a border as wide as the flow window around the region (the flow
    // reads that far past a point), into storage kept for the frame's size.
    const cv::Size border = kFlowWindow;
    const cv::Size storage(size.width + 2 * border.width, size.height + 2 * border.height);
    if (view_.size() != storage)
        view_.create(storage, CV_8U);
    const cv::Rect outer(0, 0, roi.width + 2 * border.width, roi.height + 2 * border.height);
    cv::Mat outer_view = view_(outer);
    const cv::Matx33d shift(1, 0, border.width - roi.x, 0, 1, border.height - roi.y, 0, 0, 1);
    cv::warpPerspective(picture_, outer_view, cv::Mat(shift * fit_.homography), outer.size(),
                        cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const cv::Mat view = outer_view(cv::Rect(border.width, border.height, roi.width, roi.height));
    // From the frame (whose derivatives the pyramid holds) to the view: where the view shows
    // what the frame shows at each point tells which picture point the frame point is.
    const std::vector<cv::Mat>& levels = current.ForFlow();
    const std::vector<cv::Mat> frame_region = {levels[0](roi), levels[1](roi)};
    const std::vector<cv::Mat> view_region = {view};
    const cv::Point2f origin(static_cast<float>(roi.x), static_cast<float>(roi.y));
    std::vector<cv::Point2f> from;
    from.reserve(frame_points_.size());
    for (const auto& p : frame_points_)
        from.push_back(p - origin);
    std::vector<cv::Point2f> found = from;
    cv::calcOpticalFlowPyrLK(frame_region, view_region, from, found, status_, error_, kFlowWindow,
                             0, kFlowStop, cv::OPTFLOW_USE_INITIAL_FLOW);
    const cv::Matx33d to_picture = (shift * fit_.homography).inv();
    std::vector<cv::Point2f> in_view;
    std::vector<cv::Point2f> frame_points;
    for (std::size_t i = 0; i < status_.size(); ++i) {
        const cv::Point2f delta = found[i] - from[i];
        if (status_[i] && delta.dot(delta) < 36.0f) {
            in_view.push_back(found[i] + cv::Point2f(static_cast<float>(border.width),
                                                     static_cast<float>(border.height)));
            frame_points.push_back(frame_points_[i]);
        }
    }
    if (in_view.size() < picture_points_.size() / 2 || in_view.size() < kMinFitPoints)
        return false;
    std::vector<cv::Point2f> model_points;
    cv::perspectiveTransform(in_view, model_points, cv::Mat(to_picture));
    std::vector<unsigned char> inliers;
    const cv::Mat h = cv::findHomography(model_points, frame_points, cv::RANSAC, 1.5, inliers);
    if (h.empty())
        return false;
    KeepWhere(inliers, model_points, frame_points);
    if (model_points.size() < kMinFitPoints)
        return false;
    const cv::Mat least_squares = cv::findHomography(model_points, frame_points, 0);
    if (least_squares.empty())
        return false;
    TargetFit refit = fit_;
    refit.homography = cv::Matx33d(least_squares);
    const auto pixels = model_.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> corners;
    cv::perspectiveTransform(source, corners, least_squares);
    std::copy(corners.begin(), corners.end(), refit.corners.begin());
    if (!IsPlausibleQuad(refit.corners, size))
        return false;
    SolvePose(model_, camera, refit);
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

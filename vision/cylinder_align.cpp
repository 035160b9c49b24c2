#include "vision/cylinder_align.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/align_anchors.h"
#include "vision/cylinder_fit.h"

namespace vision {
namespace {

constexpr int kPatchRadius = 6;  // a patch is 13 x 13 frame pixels
// Anchor cells: 24 round the label, 6 up it.
constexpr AnchorGrid kAnchorGrid{
    .columns = 24, .rows = 6, .patch_radius = kPatchRadius, .margin = 8, .min_corner = 0.03};
constexpr int kMinLevelSide = 48;
constexpr double kMinCoarseSide = 64;   // pixels of the label's visible width at a coarse level
constexpr double kMinPatchSpread = 5;   // grey levels (standard deviation) of a warped patch
constexpr double kMinMatchScore = 0.7;  // normalised cross-correlation of a found patch
constexpr double kMinFacing = 0.3;      // cosine between the surface and the line of sight
constexpr int kMinMatched = 12;
constexpr int kMinAgreeing = 10;
constexpr double kMinAgreeingShare = 0.5;
constexpr double kAgreeDistance = 1.5;  // pixels of the pass's level

// The cosine between the surface's outward normal and the direction to the camera.
double Facing(const cv::Matx33d& r, const cv::Vec3d& t, const cv::Point3f& p) {
    const cv::Vec3d outward = r * cv::Vec3d(p.x, 0, p.z);
    const cv::Vec3d at = r * cv::Vec3d(p.x, p.y, p.z) + t;
    const double norms = cv::norm(outward) * cv::norm(at);
    return norms > 0 ? -outward.dot(at) / norms : 0;
}

}  // namespace

CylinderAlign::CylinderAlign(const cv::Mat& picture, const TargetModel& model) : model_(model) {
    AnchoredPicture anchored = AnchorPicture(picture, kMinLevelSide, kAnchorGrid);
    levels_ = std::move(anchored.levels);
    anchors_ = std::move(anchored.anchors);
}

std::optional<LabelAlignment> CylinderAlign::Align(const FramePyramid& frame, const Camera& camera,
                                                   const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                                                   int reach) {
    if (levels_.empty() || frame.Empty())
        return std::nullopt;
    // The label's visible width in the frame, from its outline.
    const auto outline = LabelOutline(model_, rvec, tvec, 8);
    if (outline.empty())
        return std::nullopt;
    std::vector<cv::Point2f> shown;
    cv::projectPoints(outline, rvec, tvec, camera.matrix, camera.distortion, shown);
    const double label_side = std::sqrt(std::abs(cv::contourArea(shown)));
    int top = 0;
    while (top + 1 < frame.LevelCount() && (2 << top) < reach &&
           label_side / static_cast<double>(2 << top) >= kMinCoarseSide)
        ++top;
    std::vector<std::pair<int, int>> passes;  // frame level, search
    for (int level = top; level > 0; --level)
        passes.push_back(
            {level, level == top ? std::max(3, (reach + (1 << level) - 1) >> level) : 3});
    passes.push_back({0, passes.empty() ? std::max(reach, 2) : 3});
    passes.push_back({0, 2});
    std::optional<LabelAlignment> aligned;
    cv::Vec3d r = rvec;
    cv::Vec3d t = tvec;
    for (const auto& [level, search] : passes) {
        auto result = Run(frame, camera, r, t, level, search);
        if (!result)
            return aligned;  // the finer pass saw too little: keep what the coarser one found
        r = result->rvec;
        t = result->tvec;
        aligned = result;
    }
    return aligned;
}

std::optional<LabelAlignment> CylinderAlign::Run(const FramePyramid& frame, const Camera& camera,
                                                 const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                                                 int frame_level, int search) {
    const cv::Mat& image = frame.Level(frame_level);
    const double to_level = 1.0 / static_cast<double>(1 << frame_level);
    Camera at_level = camera;
    for (int c = 0; c < 3; ++c) {
        at_level.matrix(0, c) *= to_level;
        at_level.matrix(1, c) *= to_level;
    }
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    // The picture level no smaller than the label as this frame level shows it: picture
    // pixels per frame pixel where the label faces the camera most.
    const auto outline = LabelOutline(model_, rvec, tvec, 2);
    if (outline.empty())
        return std::nullopt;
    const float step = 4.0f;
    const cv::Point2f middle(
        static_cast<float>(levels_[0].cols) *
            (0.5f + std::atan2(outline[1].x, outline[1].z) / static_cast<float>(2 * CV_PI)),
        0.5f * static_cast<float>(levels_[0].rows));
    std::vector<cv::Point3f> probe = {model_.SurfacePoint(middle),
                                      model_.SurfacePoint(middle + cv::Point2f(step, 0)),
                                      model_.SurfacePoint(middle + cv::Point2f(0, step))};
    std::vector<cv::Point2f> probed;
    cv::projectPoints(probe, rvec, tvec, at_level.matrix, at_level.distortion, probed);
    const double frame_per_picture =
        std::sqrt(
            std::abs(static_cast<double>((probed[1] - probed[0]).cross(probed[2] - probed[0])))) /
        double{step};
    std::size_t source = 0;
    while (source + 1 < levels_.size() &&
           frame_per_picture * static_cast<double>(2 << source) <= 1.0)
        ++source;
    const cv::Mat& from = levels_[source];
    const double to_source = 1.0 / static_cast<double>(1 << source);
    // Every anchor facing the camera, with its neighbours a step right and down, projected
    // at once: the pose's local mapping from picture to frame around each.
    const auto& anchors = anchors_[source];
    const float d = static_cast<float>(1 << source);
    std::vector<cv::Point3f> points;
    std::vector<cv::Point2f> picture;
    for (const cv::Point2f& a : anchors) {
        const cv::Point3f p = model_.SurfacePoint(a);
        if (Facing(rotation, tvec, p) < kMinFacing)
            continue;
        picture.push_back(a);
        points.push_back(p);
        points.push_back(model_.SurfacePoint(a + cv::Point2f(d, 0)));
        points.push_back(model_.SurfacePoint(a + cv::Point2f(0, d)));
    }
    if (static_cast<int>(picture.size()) < kMinMatched)
        return std::nullopt;
    std::vector<cv::Point2f> projected;
    cv::projectPoints(points, rvec, tvec, at_level.matrix, at_level.distortion, projected);
    const int reach = kPatchRadius + search;
    const int window = 2 * search + 1;
    constexpr int kSide = 2 * kPatchRadius + 1;
    surface_.clear();
    found_.clear();
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const cv::Point2f at = projected[3 * i];
        // Frame pixels per picture-level pixel along the picture's two directions.
        const cv::Matx22d jacobian(projected[3 * i + 1].x - at.x, projected[3 * i + 2].x - at.x,
                                   projected[3 * i + 1].y - at.y, projected[3 * i + 2].y - at.y);
        if (std::abs(cv::determinant(jacobian)) < 1e-6)
            continue;
        const cv::Matx22d inverse = jacobian.inv();
        const cv::Point centre(cvRound(at.x), cvRound(at.y));
        const cv::Rect box(centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1);
        if (box.x < 0 || box.y < 0 || box.x + box.width > image.cols ||
            box.y + box.height > image.rows)
            continue;
        // Patch pixel (x, y) is frame pixel centre - radius + (x, y); back into the source
        // level through the inverse of the local mapping.
        const cv::Vec2d offset(centre.x - kPatchRadius - double{at.x},
                               centre.y - kPatchRadius - double{at.y});
        const cv::Vec2d origin = inverse * offset;
        const cv::Matx23d to_picture(inverse(0, 0), inverse(0, 1),
                                     double{picture[i].x} * to_source + origin[0], inverse(1, 0),
                                     inverse(1, 1), double{picture[i].y} * to_source + origin[1]);
        cv::warpAffine(from, patch_, to_picture, {kSide, kSide},
                       cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
        cv::Scalar mean;
        cv::Scalar spread;
        cv::meanStdDev(patch_, mean, spread);
        if (spread[0] < kMinPatchSpread)
            continue;
        cv::matchTemplate(image(box), patch_, scores_, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point peak;
        cv::minMaxLoc(scores_, nullptr, &best, nullptr, &peak);
        if (best < kMinMatchScore || peak.x == 0 || peak.y == 0 || peak.x == window - 1 ||
            peak.y == window - 1)
            continue;
        const auto score = [&](int x, int y) { return double{scores_.at<float>(y, x)}; };
        const double dx = ParabolaPeak(score(peak.x - 1, peak.y), score(peak.x, peak.y),
                                       score(peak.x + 1, peak.y));
        const double dy = ParabolaPeak(score(peak.x, peak.y - 1), score(peak.x, peak.y),
                                       score(peak.x, peak.y + 1));
        // The patch's centre pixel shows the picture at centre's back-projection.
        const cv::Vec2d back =
            inverse * cv::Vec2d(centre.x - double{at.x}, centre.y - double{at.y});
        const cv::Point2f picture_at(
            static_cast<float>(double{picture[i].x} + back[0] / to_source),
            static_cast<float>(double{picture[i].y} + back[1] / to_source));
        surface_.push_back(model_.SurfacePoint(picture_at));
        found_.emplace_back(static_cast<float>((centre.x + peak.x - search + dx) / to_level),
                            static_cast<float>((centre.y + peak.y - search + dy) / to_level));
    }
    const int matched = static_cast<int>(found_.size());
    if (matched < kMinMatched)
        return std::nullopt;
    // Levenberg-Marquardt from the pose, then again on the matches it fits.
    cv::Vec3d r = rvec;
    cv::Vec3d t = tvec;
    const double agree = kAgreeDistance / to_level;
    std::vector<cv::Point3f> object = surface_;
    std::vector<cv::Point2f> seen = found_;
    const auto polish = [&] {
        cv::Mat rm(r);
        cv::Mat tm(t);
        cv::solvePnPRefineLM(object, seen, camera.matrix, camera.distortion, rm, tm);
        r = cv::Vec3d(rm);
        t = cv::Vec3d(tm);
    };
    std::vector<cv::Point2f> reprojected;
    std::vector<double> errors;
    for (int round = 0; round < 3; ++round) {
        polish();
        cv::projectPoints(surface_, r, t, camera.matrix, camera.distortion, reprojected);
        errors.resize(found_.size());
        for (std::size_t i = 0; i < found_.size(); ++i)
            errors[i] = cv::norm(reprojected[i] - found_[i]);
        std::vector<double> sorted = errors;
        const auto half = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), half, sorted.end());
        // Trimmed: the first rounds keep what is within thrice the median, the last what is
        // within the pass's agreement.
        const double keep = round < 2 ? std::max(agree, 3 * *half) : agree;
        object.clear();
        seen.clear();
        for (std::size_t i = 0; i < found_.size(); ++i) {
            if (errors[i] <= keep) {
                object.push_back(surface_[i]);
                seen.push_back(found_[i]);
            }
        }
        if (static_cast<int>(object.size()) < kMinAgreeing)
            return std::nullopt;
    }
    polish();
    const int agreeing = static_cast<int>(object.size());
    if (agreeing < kMinAgreeingShare * matched || t[2] <= 0)
        return std::nullopt;
    return LabelAlignment{r, t, matched, agreeing};
}

bool AlignLabelFit(const cv::Mat& picture, const TargetModel& model, const FramePyramid& frame,
                   const Camera& camera, const std::vector<cv::Point2f>& agreeing, TargetFit& fit) {
    CylinderAlign align(picture, model);
    const auto aligned = align.Align(frame, camera, fit.rvec, fit.tvec);
    if (!aligned ||
        !IsPlausibleLabelPose(model, camera, aligned->rvec, aligned->tvec, agreeing, frame.Size()))
        return false;
    fit.rvec = aligned->rvec;
    fit.tvec = aligned->tvec;
    fit.corners = ProjectCorners(model, camera, fit.rvec, fit.tvec);
    return true;
}

}  // namespace vision

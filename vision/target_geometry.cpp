/*
 * Turns matched points into a fit of a flat or curved target, and measures the quads that fits
 * give. A flat target goes through a robust homography, a refit on its inliers, a check of the
 * projected outline and then a pose from its four corners; a curved one is handed to the cylinder
 * fit. Both shapes share one surface model, whose corner pixels and 3D corners keep the same
 * order, so they can be paired by index. The helpers for quads keep no state and work in frame
 * pixels.
 */
#include "vision/target_geometry.h"

#include "vision/cylinder_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace vision {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Twice the signed area of the triangle o, a, b, positive when it runs clockwise on screen, where
// y points down: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 1 = 1.
double Cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
    const double ax = a.x - o.x;
    const double ay = a.y - o.y;
    const double bx = b.x - o.x;
    const double by = b.y - o.y;
    return ax * by - ay * bx;
}

std::vector<cv::Point2f> ToVector(const Corners& corners) {
    return {corners.begin(), corners.end()};
}

int Count(const std::vector<unsigned char>& mask) {
    return static_cast<int>(
        std::count_if(mask.begin(), mask.end(), [](unsigned char m) { return m != 0; }));
}

// Gives none when no homography is found, too few matches agree with it, or the outline is
// implausible. A pose that cannot be solved does not turn the fit down.
std::optional<TargetFit> FitPlane(const TargetModel& model, const Camera& camera,
                                  const std::vector<cv::Point2f>& picture_points,
                                  const std::vector<cv::Point2f>& frame_points, int min_inliers,
                                  cv::Size frame) {
    TargetFit fit;
    // OpenCV's USAC: its sequential test drops a hopeless model after a few points, so a
    // candidate page that is not there costs little to turn down.
    const cv::Mat h = cv::findHomography(picture_points, frame_points, cv::USAC_DEFAULT, 4.0,
                                         fit.inliers, 2000, 0.995);
    if (h.empty())
        return std::nullopt;
    fit.inlier_count = Count(fit.inliers);
    if (fit.inlier_count < min_inliers)
        return std::nullopt;
    // Refit on the inliers alone (least squares) for sub-pixel corners.
    std::vector<cv::Point2f> in_picture;
    std::vector<cv::Point2f> in_frame;
    for (std::size_t i = 0; i < fit.inliers.size(); ++i) {
        if (fit.inliers[i]) {
            in_picture.push_back(picture_points[i]);
            in_frame.push_back(frame_points[i]);
        }
    }
    // Method 0 weighs every pair it is given, so the outliers must be gone by now. If it finds
    // nothing, the robust estimate is used; either way the inlier mask and count stay those of the
    // first estimate.
    cv::Mat refined = cv::findHomography(in_picture, in_frame, 0);
    fit.homography = cv::Matx33d(refined.empty() ? h : refined);
    const auto pixels = model.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(source, projected, cv::Mat(fit.homography));
    std::copy(projected.begin(), projected.end(), fit.corners.begin());
    if (!IsPlausibleQuad(fit.corners, frame)) {
        return std::nullopt;
    }
    // Reads the corners, so it must follow their projection.
    SolvePose(model, camera, fit);
    return fit;
}

}  // namespace

// The target's own axes have their origin at its centre, x to the right, y up and the front
// towards +z. On a plane 200 wide, a pixel a quarter of the way across gives x = (0.25 - 0.5) *
// 200 = -50. A picture without size maps as if the pixel were at its top left, avoiding a division
// by zero.
cv::Point3f TargetModel::SurfacePoint(cv::Point2f p) const {
    const double u = picture.width > 0 ? double{p.x} / picture.width : 0.0;
    const double v = picture.height > 0 ? double{p.y} / picture.height : 0.0;
    if (shape == Shape::Plane) {
        return {static_cast<float>((u - 0.5) * double{width}),
                static_cast<float>((0.5 - v) * double{height}), 0.f};
    }
    const double top_r = 0.5 * double{top_diameter};
    const double bottom_r = 0.5 * double{bottom_diameter};
    const double dr = bottom_r - top_r;
    const double side = side_length;
    // The side is measured along the slant, so the height is the other leg of a right triangle:
    // radii 30 and 60 with a side of 50 give sqrt(2500 - 900) = 40. The max keeps the root real
    // when the radii differ by more than the side.
    const double axis = std::sqrt(std::max(0.0, side * side - dr * dr));
    const double r = top_r + dr * v;
    // The picture goes once round: its left and right edges meet at the back, at minus and plus
    // half a turn.
    const double angle = (u - 0.5) * kTwoPi;  // 0 at the picture's centre column
    return {static_cast<float>(r * std::sin(angle)), static_cast<float>(axis * (0.5 - v)),
            static_cast<float>(r * std::cos(angle))};
}

std::array<cv::Point2f, 4> TargetModel::CornerPixels() const {
    const auto w = static_cast<float>(picture.width);
    const auto h = static_cast<float>(picture.height);
    if (shape == Shape::Plane)
        return {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
    // These columns lie at -90 and +90 degrees, the side edges of the half that faces +z. The
    // order is as for a plane, clockwise from the top left.
    return {cv::Point2f(0.25f * w, 0), cv::Point2f(0.75f * w, 0), cv::Point2f(0.75f * w, h),
            cv::Point2f(0.25f * w, h)};
}

std::array<cv::Point3f, 4> TargetModel::CornerPoints() const {
    const auto pixels = CornerPixels();
    return {SurfacePoint(pixels[0]), SurfacePoint(pixels[1]), SurfacePoint(pixels[2]),
            SurfacePoint(pixels[3])};
}

std::optional<TargetFit> FitTarget(const TargetModel& model, const Camera& camera,
                                   const std::vector<cv::Point2f>& picture_points,
                                   const std::vector<cv::Point2f>& frame_points, int min_inliers,
                                   cv::Size frame, const TargetFit* previous) {
    // Fewer than six matches are refused even when min_inliers is lower. Only one list's length is
    // looked at, so the caller must pass the two in pairs.
    if (static_cast<int>(picture_points.size()) < std::max(min_inliers, 6))
        return std::nullopt;
    if (model.shape == TargetModel::Shape::Plane)
        return FitPlane(model, camera, picture_points, frame_points, min_inliers, frame);
    // Only the curved fit makes use of `previous`.
    return FitCylinder(model, camera, picture_points, frame_points, min_inliers, frame, previous);
}

void SolvePose(const TargetModel& model, const Camera& camera, TargetFit& fit) {
    if (model.shape == TargetModel::Shape::Cone)
        return;  // the PnP fit is already the pose
    const auto corners3d = model.CornerPoints();
    std::vector<cv::Point3f> object(corners3d.begin(), corners3d.end());
    cv::Mat rvec;
    cv::Mat tvec;
    // IPPE needs coplanar points, which a plane's corners are, all at z = 0. When it fails, the
    // fit's pose is left as it was.
    if (cv::solvePnP(object, ToVector(fit.corners), camera.matrix, camera.distortion, rvec, tvec,
                     false, cv::SOLVEPNP_IPPE)) {
        fit.rvec = cv::Vec3d(rvec);
        fit.tvec = cv::Vec3d(tvec);
    }
}

Corners ProjectCorners(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                       const cv::Vec3d& tvec) {
    const auto corners3d = model.CornerPoints();
    std::vector<cv::Point3f> object(corners3d.begin(), corners3d.end());
    std::vector<cv::Point2f> projected;
    cv::projectPoints(object, rvec, tvec, camera.matrix, camera.distortion, projected);
    Corners corners{};
    std::copy(projected.begin(), projected.end(), corners.begin());
    return corners;
}

// Laid out column by column, element (row, col) at col * 4 + row, so the translation fills 12 to
// 14. The axes stay those of OpenCV's camera, y down and z forward.
std::array<double, 16> PoseMatrix(const cv::Vec3d& rvec, const cv::Vec3d& tvec) {
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    std::array<double, 16> m{};
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            m[static_cast<std::size_t>(col * 4 + row)] = rotation(row, col);
    }
    m[12] = tvec[0];
    m[13] = tvec[1];
    m[14] = tvec[2];
    m[15] = 1.0;
    return m;
}

bool IsPlausibleQuad(const Corners& c, cv::Size frame) {
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double turn =
            Cross(c[static_cast<std::size_t>(i)], c[static_cast<std::size_t>((i + 1) % 4)],
                  c[static_cast<std::size_t>((i + 2) % 4)]);
        // Four turns the same way rule out a dented or self-crossing quad; a zero turn means three
        // corners in line or two that coincide.
        if (turn == 0 || (sign != 0 && (turn > 0) != (sign > 0)))
            return false;
        sign = turn;
    }
    if (sign < 0)
        return false;  // mirrored: a page is never seen from behind
    const double area = std::abs(cv::contourArea(ToVector(c)));
    const double frame_area = static_cast<double>(frame.width) * frame.height;
    // In a 640 x 480 frame the area must lie between about 614 and 15.36 million pixels. The upper
    // limit is far above the frame's own area because a page seen close runs past its edges.
    if (area < 0.002 * frame_area || area > 50.0 * frame_area)
        return false;
    double shortest = 1e30;
    double longest = 0;
    for (int i = 0; i < 4; ++i) {
        const double side =
            cv::norm(c[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>((i + 1) % 4)]);
        shortest = std::min(shortest, side);
        longest = std::max(longest, side);
    }
    // Sides of 600 and 40 have a ratio of 15 and are refused.
    return shortest > 0 && longest / shortest < 12.0;
}

double QuadOverlap(const Corners& a, const Corners& b) {
    const std::vector<cv::Point2f> qa = ToVector(a);
    const std::vector<cv::Point2f> qb = ToVector(b);
    // Measured against the smaller quad, so a small one wholly inside a large one scores 1, where
    // intersection over union would be low.
    const double smaller = std::min(std::abs(cv::contourArea(qa)), std::abs(cv::contourArea(qb)));
    if (smaller <= 0)
        return 0;
    std::vector<cv::Point2f> common;
    return static_cast<double>(cv::intersectConvexConvex(qa, qb, common, true)) / smaller;
}

double VisibleFraction(const Corners& corners, cv::Size frame) {
    return VisibleShare(ToVector(corners), frame);
}

// The points must form a convex outline in order, as the intersection assumes it. Fewer than three
// points, or no area, count as not visible.
double VisibleShare(const std::vector<cv::Point2f>& convex, cv::Size frame) {
    const double area = convex.size() < 3 ? 0 : std::abs(cv::contourArea(convex));
    if (area <= 0)
        return 0;
    const std::vector<cv::Point2f> box = {
        {0, 0},
        {static_cast<float>(frame.width), 0},
        {static_cast<float>(frame.width), static_cast<float>(frame.height)},
        {0, static_cast<float>(frame.height)}};
    std::vector<cv::Point2f> inside;
    const float overlap = cv::intersectConvexConvex(convex, box, inside, true);
    // The overlap is computed in floats and can come out slightly above the area, hence the clamp.
    return std::clamp(static_cast<double>(overlap) / area, 0.0, 1.0);
}

// Takes the whole picture's outline, unlike CornerPixels, which keeps to the middle half for a
// curved target.
std::vector<cv::Point2f> OutlineIn(cv::Size picture, const cv::Matx33d& homography) {
    const std::vector<cv::Point2f> outline = {
        {0, 0},
        {static_cast<float>(picture.width), 0},
        {static_cast<float>(picture.width), static_cast<float>(picture.height)},
        {0, static_cast<float>(picture.height)}};
    std::vector<cv::Point2f> quad;
    cv::perspectiveTransform(outline, quad, cv::Mat(homography));
    return quad;
}

}  // namespace vision

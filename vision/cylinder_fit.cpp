/*
 * Finds the pose of a label wrapped round a cylinder or cone from matches between its unwrapped
 * picture and a camera frame. FitCylinder lifts the picture points onto the surface, starts from
 * the previous pose or a RANSAC search, refines on the agreeing matches and accepts the result
 * only if IsPlausibleLabelPose does. That check rests on LabelOutline for the visible part and
 * FacesCamera for single points. The functions share no state; poses are camera-from-label, with
 * the label's axis along y.
 */
#include "vision/cylinder_fit.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace vision {
namespace {

constexpr double kAgree = 4.0;       // pixels a match may be off and still agree
constexpr double kMinFacing = 0.85;  // share of the agreeing points on the camera's side
// Smallest outline area as a share of the frame: about 614 pixels of a 640 x 480 frame.
constexpr double kMinAreaShare = 0.002;

struct Rims {
    double top_r, bottom_r, axis;
};

// side_length runs along the slanted surface, so the height between the rims comes from
// Pythagoras: diameters 6 and 12 with a side of 5 give radii 3 and 6 and a height of 4. The max
// keeps a side shorter than the radius difference from giving the square root a negative number.
Rims RimsOf(const TargetModel& model) {
    const double top_r = 0.5 * double{model.top_diameter};
    const double bottom_r = 0.5 * double{model.bottom_diameter};
    const double dr = bottom_r - top_r;
    const double side = model.side_length;
    return {top_r, bottom_r, std::sqrt(std::max(0.0, side * side - dr * dr))};
}

// The points whose projections are within `tolerance` of their matches.
std::vector<int> Agreeing(const std::vector<cv::Point3f>& surface,
                          const std::vector<cv::Point2f>& frame_points, const Camera& camera,
                          const cv::Vec3d& rvec, const cv::Vec3d& tvec, double tolerance) {
    std::vector<cv::Point2f> projected;
    cv::projectPoints(surface, rvec, tvec, camera.matrix, camera.distortion, projected);
    std::vector<int> agreeing;
    for (std::size_t i = 0; i < projected.size(); ++i) {
        if (cv::norm(projected[i] - frame_points[i]) <= tolerance)
            agreeing.push_back(static_cast<int>(i));
    }
    return agreeing;
}

// Levenberg-Marquardt on the agreeing points, twice: the second round on those that agree
// with the first's pose.
std::vector<int> Polish(const std::vector<cv::Point3f>& surface,
                        const std::vector<cv::Point2f>& frame_points, const Camera& camera,
                        cv::Vec3d& rvec, cv::Vec3d& tvec, std::vector<int> agreeing) {
    // With fewer than six points no further round runs, and the pose and list stay as they last
    // were.
    for (int round = 0; round < 2 && agreeing.size() >= 6; ++round) {
        std::vector<cv::Point3f> object;
        std::vector<cv::Point2f> image;
        for (const int i : agreeing) {
            object.push_back(surface[static_cast<std::size_t>(i)]);
            image.push_back(frame_points[static_cast<std::size_t>(i)]);
        }
        // These matrices are copies of the vectors and the solver refines them in place, so the
        // result has to be copied back below.
        cv::Mat r(rvec);
        cv::Mat t(tvec);
        cv::solvePnPRefineLM(object, image, camera.matrix, camera.distortion, r, t);
        rvec = cv::Vec3d(r);
        tvec = cv::Vec3d(t);
        // Judged over the whole set of matches, not just those fitted, so a match left out before
        // can come back once the pose improves.
        agreeing = Agreeing(surface, frame_points, camera, rvec, tvec, kAgree);
    }
    return agreeing;
}

}  // namespace

// The visible part of the label as a closed polygon in label coordinates, empty when there is no
// such part. Seen from outside, a circle shows acos(radius / distance) to each side of the viewing
// direction: radius 3 at distance 6 gives 60 degrees, trimmed to 58.2. The result has 2 * (steps +
// 1) points, the top rim first.
std::vector<cv::Point3f> LabelOutline(const TargetModel& model, const cv::Vec3d& rvec,
                                      const cv::Vec3d& tvec, int steps) {
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    const cv::Vec3d eye = -(r.t() * tvec);  // the camera's centre in the label frame
    const Rims rims = RimsOf(model);
    // A cone is treated by its wider rim, which gives the narrower arc of the two and is used for
    // both rims.
    const double radius = std::max(rims.top_r, rims.bottom_r);
    const double distance = std::hypot(eye[0], eye[2]);
    std::vector<cv::Point3f> outline;
    // At or inside the radius there is no grazing edge, and acos would get a value of 1 or more.
    if (distance <= radius || steps < 1)
        return outline;
    // Angles are measured from z towards x, the same way the rim points below are built.
    const double facing = std::atan2(eye[0], eye[2]);
    // A little inside the grazing edges, so the outline's points stay on the visible side.
    const double half = 0.97 * std::acos(radius / distance);
    const auto rim = [&](double angle, double y, double rim_r) {
        return cv::Point3f(static_cast<float>(rim_r * std::sin(angle)), static_cast<float>(y),
                           static_cast<float>(rim_r * std::cos(angle)));
    };
    for (int i = 0; i <= steps; ++i)
        outline.push_back(rim(facing - half + 2 * half * i / steps, 0.5 * rims.axis, rims.top_r));
    // The bottom rim runs backwards so that the polygon does not cross itself, which contourArea
    // needs for a true area.
    for (int i = steps; i >= 0; --i)
        outline.push_back(
            rim(facing - half + 2 * half * i / steps, -0.5 * rims.axis, rims.bottom_r));
    return outline;
}

bool FacesCamera(const TargetModel& model, cv::Point2f picture_pixel, const cv::Vec3d& rvec,
                 const cv::Vec3d& tvec) {
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    const cv::Point3f p = model.SurfacePoint(picture_pixel);
    const cv::Vec3d outward = r * cv::Vec3d(p.x, 0, p.z);
    const cv::Vec3d at = r * cv::Vec3d(p.x, p.y, p.z) + tvec;
    // The camera is the origin of its own frame, so the point's position is also the line of sight
    // to it. A normal pointing against that line faces the camera; exactly edge-on counts as
    // hidden. The normal has no y part, so a cone's slope is ignored.
    return outward.dot(at) < 0;
}

// Projects picture pixels into the frame with one result per input, in the same order. Points on
// the far side are moved far outside the frame instead of being removed, so callers can still pair
// results by index.
std::vector<cv::Point2f> ProjectFacing(const TargetModel& model, const Camera& camera,
                                       const cv::Vec3d& rvec, const cv::Vec3d& tvec,
                                       const std::vector<cv::Point2f>& picture_pixels) {
    constexpr float kOffFrame = -1e4f;
    std::vector<cv::Point3f> surface;
    surface.reserve(picture_pixels.size());
    for (const auto& p : picture_pixels)
        surface.push_back(model.SurfacePoint(p));
    std::vector<cv::Point2f> projected;
    if (surface.empty())
        return projected;
    cv::projectPoints(surface, rvec, tvec, camera.matrix, camera.distortion, projected);
    for (std::size_t i = 0; i < projected.size(); ++i) {
        if (!FacesCamera(model, picture_pixels[i], rvec, tvec))
            projected[i] = {kOffFrame, kOffFrame};
    }
    return projected;
}

// Rejects poses that may fit the matches numerically but could not be a real view of the label.
// `agreeing` holds picture pixels, not frame pixels.
bool IsPlausibleLabelPose(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                          const cv::Vec3d& tvec, const std::vector<cv::Point2f>& agreeing,
                          cv::Size frame) {
    if (tvec[2] <= 0 || agreeing.empty())
        return false;
    const auto outline = LabelOutline(model, rvec, tvec);
    if (outline.empty())
        return false;  // the camera inside the cylinder
    const auto facing = std::count_if(agreeing.begin(), agreeing.end(), [&](cv::Point2f p) {
        return FacesCamera(model, p, rvec, tvec);
    });
    // Some points near the edge may fall on the far side: of 20 agreeing, 17 must face the camera.
    if (static_cast<double>(facing) < kMinFacing * static_cast<double>(agreeing.size()))
        return false;
    // Every point of the visible part in front of the camera, and a shape of sensible size.
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // Depth is checked before projecting, because a point behind the camera would still get frame
    // coordinates and spoil the area.
    for (const auto& p : outline) {
        if ((r * cv::Vec3d(p.x, p.y, p.z) + tvec)[2] <= 0)
            return false;
    }
    std::vector<cv::Point2f> shown;
    cv::projectPoints(outline, rvec, tvec, camera.matrix, camera.distortion, shown);
    const double area = std::abs(cv::contourArea(shown));
    const double frame_area = static_cast<double>(frame.area());
    // The outline is not clipped to the frame, so a close label may rightly cover many times its
    // area; the upper limit stops runaway shapes.
    return area >= kMinAreaShare * frame_area && area <= 50.0 * frame_area;
}

// The two point lists are paired by index. `previous` may be null; a given one serves as a first
// guess and is not modified. No result means too few matches agreed or the pose was implausible.
std::optional<TargetFit> FitCylinder(const TargetModel& model, const Camera& camera,
                                     const std::vector<cv::Point2f>& picture_points,
                                     const std::vector<cv::Point2f>& frame_points, int min_inliers,
                                     cv::Size frame, const TargetFit* previous) {
    std::vector<cv::Point3f> surface;
    surface.reserve(picture_points.size());
    for (const auto& p : picture_points)
        surface.push_back(model.SurfacePoint(p));
    cv::Vec3d rvec;
    cv::Vec3d tvec;
    std::vector<int> agreeing;
    if (previous)
        agreeing = Agreeing(surface, frame_points, camera, previous->rvec, previous->tvec, kAgree);
    // With 40 matches and min_inliers of 12, 20 agreeing with the last pose skip the search, while
    // 19 start it afresh.
    if (previous && static_cast<int>(agreeing.size()) >= min_inliers &&
        agreeing.size() * 2 >= surface.size()) {
        // Most points still where the last pose puts them: polishing that pose is enough.
        rvec = previous->rvec;
        tvec = previous->tvec;
    } else {
        cv::UsacParams params;
        params.threshold = kAgree;
        params.confidence = 0.995;
        params.maxIterations = 2000;
        params.isParallel = false;
        // This overload takes the camera matrix as an in-out argument, so it works on a copy and
        // the caller's camera stays as it is.
        cv::Mat matrix(camera.matrix);
        cv::Mat r;
        cv::Mat t;
        try {
            if (!cv::solvePnPRansac(surface, frame_points, matrix, camera.distortion, r, t,
                                    agreeing, params))
                return std::nullopt;
        } catch (const cv::Exception&) {
            return std::nullopt;  // a degenerate sample set (repeated points) throws
        }
        if (r.empty() || t.empty())
            return std::nullopt;
        rvec = cv::Vec3d(r);
        tvec = cv::Vec3d(t);
    }
    // Checked before refining for the search's result, and again after it, since Polish recounts
    // the agreeing matches and may end with fewer.
    if (static_cast<int>(agreeing.size()) < min_inliers)
        return std::nullopt;
    agreeing = Polish(surface, frame_points, camera, rvec, tvec, std::move(agreeing));
    if (static_cast<int>(agreeing.size()) < min_inliers)
        return std::nullopt;
    std::vector<cv::Point2f> agreeing_pixels;
    for (const int i : agreeing)
        agreeing_pixels.push_back(picture_points[static_cast<std::size_t>(i)]);
    if (!IsPlausibleLabelPose(model, camera, rvec, tvec, agreeing_pixels, frame))
        return std::nullopt;
    TargetFit fit;
    // One flag per input match in input order, 1 for those that agree with the final pose.
    fit.inliers.assign(picture_points.size(), 0);
    for (const int i : agreeing)
        fit.inliers[static_cast<std::size_t>(i)] = 1;
    fit.inlier_count = static_cast<int>(agreeing.size());
    fit.rvec = rvec;
    fit.tvec = tvec;
    fit.corners = ProjectCorners(model, camera, rvec, tvec);
    return fit;
}

}  // namespace vision

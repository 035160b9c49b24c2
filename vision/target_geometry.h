#pragma once
// Where a target's picture lies in space, and how its pose follows from matched points.
//
// Target frame (scene units, the printed size): origin at the centre of the page, x to the
// right, y up the page, z out of the printed side towards the reader. A cylinder label's
// frame has its origin on the cylinder's axis half-way up, y along the axis to the top, z
// towards the middle of the label (the picture's centre column). Camera frame: OpenCV's (x
// right, y down, z forward). Poses are camera-from-target.
//
// A plane maps picture pixels (u right, v down) linearly onto the printed page. A cone maps
// u once round the axis (u = 0 and u = width meet at the back, behind the picture's centre
// column) and v down its side from the top rim to the bottom rim, with the radius going
// linearly from the top diameter's to the bottom diameter's.

#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace vision {

struct TargetModel {
    enum class Shape { Plane, Cone };
    Shape shape = Shape::Plane;
    cv::Size picture;  // pixels
    float width = 0;   // plane: printed width and height
    float height = 0;
    float side_length = 0;  // cone: slant length, diameters at both rims
    float top_diameter = 0;
    float bottom_diameter = 0;

    cv::Point3f SurfacePoint(cv::Point2f picture_pixel) const;
    // The points whose projections are the reported corners: a page's top-left, top-right,
    // bottom-right and bottom-left; for a label the same of its front half (the middle half of
    // the picture's columns).
    std::array<cv::Point3f, 4> CornerPoints() const;
    std::array<cv::Point2f, 4> CornerPixels() const;  // the same in picture pixels
};

struct Camera {
    cv::Matx33d matrix;
    std::vector<double> distortion;
};

using Corners = std::array<cv::Point2f, 4>;

// A fit of matched points: which matches agree, where the corners are in the frame and the
// pose (rotation vector and translation, camera-from-target).
struct TargetFit {
    std::vector<unsigned char> inliers;  // one per match
    int inlier_count = 0;
    cv::Matx33d homography;  // plane: picture pixels -> frame pixels
    Corners corners{};
    cv::Vec3d rvec;
    cv::Vec3d tvec;
};

// Robust fit from scratch (detection): RANSAC homography for a plane, RANSAC PnP for a cone.
// None when too few agree or the shape is not a plausible view of the target.
std::optional<TargetFit> FitTarget(const TargetModel& model, const Camera& camera,
                                   const std::vector<cv::Point2f>& picture_points,
                                   const std::vector<cv::Point2f>& frame_points, int min_inliers,
                                   cv::Size frame, const TargetFit* previous = nullptr);

// The pose whose projection gives the plane's corners (IPPE), or the cone's pose refined.
void SolvePose(const TargetModel& model, const Camera& camera, TargetFit& fit);

// Corners of a fit's pose projected into the frame.
Corners ProjectCorners(const TargetModel& model, const Camera& camera, const cv::Vec3d& rvec,
                       const cv::Vec3d& tvec);

// 16 numbers, column-major 4x4, camera-from-target.
std::array<double, 16> PoseMatrix(const cv::Vec3d& rvec, const cv::Vec3d& tvec);

// A quad that a page seen through a camera can make: convex, not folded, not a sliver.
bool IsPlausibleQuad(const Corners& corners, cv::Size frame);

// The area two convex quads share, over the smaller one's area (0 when either is empty).
double QuadOverlap(const Corners& a, const Corners& b);

// A picture's outline (top-left, top-right, bottom-right, bottom-left) mapped by `homography`.
std::vector<cv::Point2f> OutlineIn(cv::Size picture, const cv::Matx33d& homography);

// The fraction of the quad's area that lies inside the frame (0 when it is all outside).
double VisibleFraction(const Corners& corners, cv::Size frame);
// The same for any convex polygon.
double VisibleShare(const std::vector<cv::Point2f>& convex, cv::Size frame);

}  // namespace vision

/*
 * Builds pinhole intrinsics from a field of view and rescales them to other frame sizes, carrying
 * the distortion coefficients over unchanged.
 */
#include "platform/camera_feed.h"

#include <cmath>
#include <numbers>

namespace platform {

CameraIntrinsics CameraIntrinsics::FromVerticalFov(int width, int height,
                                                   double vertical_fov_degrees) {
    CameraIntrinsics intrinsics;
    intrinsics.width = width;
    intrinsics.height = height;
    // Half the angle, in radians: for 60 degrees and a height of 480, fy = 240 / tan(30 degrees),
    // about 415.7.
    const double half_angle = vertical_fov_degrees * std::numbers::pi / 360.0;
    intrinsics.fy = 0.5 * height / std::tan(half_angle);
    intrinsics.fx = intrinsics.fy;
    intrinsics.cx = 0.5 * width;
    intrinsics.cy = 0.5 * height;
    return intrinsics;
}

CameraIntrinsics CameraIntrinsics::ScaledTo(int new_width, int new_height) const {
    // Without a known size there is no ratio to scale by, so the default field of view is used.
    if (width <= 0 || height <= 0)
        return FromVerticalFov(new_width, new_height);
    CameraIntrinsics scaled = *this;
    const double sx = static_cast<double>(new_width) / width;
    const double sy = static_cast<double>(new_height) / height;
    scaled.width = new_width;
    scaled.height = new_height;
    scaled.fx *= sx;
    scaled.cx *= sx;
    scaled.fy *= sy;
    scaled.cy *= sy;
    return scaled;
}

}  // namespace platform

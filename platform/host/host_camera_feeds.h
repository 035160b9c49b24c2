#pragma once
// The desktop's camera sources, chosen by a source text:
//   "file:PATH"        a video file in any container FFmpeg reads (the video player's decoder)
//   "folder:PATH"      a folder of numbered pictures (PNG, JPEG, PGM/PPM, BMP), shown in the
//                      order of the number in their names ("frame_9.png" before "frame_10.png")
//   "v4l2:/dev/videoN" a V4L2 webcam (v4l2_camera_feed.h)
// Frames come as grey and RGB. A picture that does not decode, or one of another size than the
// first, ends the folder with a log line rather than feeding the tracker a torn sequence.
//
// Not thread-safe: one thread reads a feed.

#include <memory>
#include <string>

#include "platform/camera_feed.h"

namespace platform {

// The source named by `source`, not yet opened; null with `error` for an unknown kind.
std::unique_ptr<CameraFeed> MakeHostCameraFeed(const std::string& source, std::string& error);

// Reads an OpenCV calibration file (YAML/XML/JSON from cv::FileStorage with "camera_matrix",
// optional "distortion_coefficients", "image_width", "image_height"). False with `error` when
// the file is missing or its matrix is not a 3x3 camera matrix.
bool LoadCameraCalibration(const std::string& file, CameraIntrinsics& intrinsics,
                           std::string& error);

}  // namespace platform

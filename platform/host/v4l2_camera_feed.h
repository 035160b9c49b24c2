#pragma once
// A V4L2 webcam read through the kernel's interface itself: the device's current frame size,
// in YUYV where it offers it, else Motion-JPEG (decoded with libjpeg-turbo), through a ring
// of memory-mapped buffers. Frames come as grey and RGB like every other camera feed.
//
// Not thread-safe: one thread reads a feed.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/camera_feed.h"

namespace platform {

std::unique_ptr<CameraFeed> MakeV4l2CameraFeed(std::string device);

// The pixel layouts a webcam hands us, turned into a feed's frame (grey and RGB, BT.601 as the
// cameras encode them); none when the bytes are too few for the size or the JPEG is damaged.
std::optional<CameraFrame> FrameFromYuyv(std::span<const std::uint8_t> bytes, int width, int height,
                                         int bytes_per_line);
std::optional<CameraFrame> FrameFromJpeg(std::span<const std::uint8_t> bytes, int max_width,
                                         int max_height);

}  // namespace platform

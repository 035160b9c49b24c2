#pragma once
// The rules a device database target must keep, shared by the XML reader, the DAT reader and the
// writer so that the writer never produces a pair the reader refuses. Each check returns "" when
// the value is sound, else a short phrase saying what is wrong ("name is empty").

#include <string>
#include <string_view>
#include <vector>

#include "devdb/device_database.h"

namespace devdb {

// 1..kMaxNameBytes bytes of valid UTF-8, no control characters (below U+0020, or U+007F).
std::string CheckTargetName(std::string_view name);

// A printed size: finite, above zero, at most kMaxSize.
std::string CheckPositiveSize(float value);

// A cylinder's diameters: each finite, 0..kMaxSize, not both zero.
std::string CheckDiameters(float top_diameter, float bottom_diameter);

// Sizes of one target by kind (printed size, or side length and diameters).
std::string CheckTargetSizes(const DeviceTarget& target);

// 1..kMaxPictureSide a side, pixels.size() == width * height.
std::string CheckPicture(const GreyscalePicture& picture);

// Features of a target with `picture`: at most kMaxPoints points, 1..kMaxDescriptorBytes
// descriptor bytes, one descriptor per point, every point finite and inside the picture.
std::string CheckFeatures(const TargetFeatures& features, const GreyscalePicture& picture);

// No two names equal, or equal once ASCII letter case is ignored. Returns "" or the error.
std::string CheckUniqueNames(const std::vector<DeviceTarget>& targets);

// "target 3 \"page_video_loop\"": how errors name a target (index counted from 1).
std::string DescribeTarget(std::size_t index, std::string_view name);

}  // namespace devdb

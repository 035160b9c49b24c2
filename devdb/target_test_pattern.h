#pragma once
// Generated reference pictures for device database targets that have no photograph yet (the
// demo tenant, tests): a square greyscale picture of overlapping boxes and rings on a gradient,
// different for every seed and the same for the same seed on every machine. The corners and
// edges give a feature matcher something to hold on to, unlike a flat or periodic picture.

#include <cstdint>
#include <string_view>

#include "devdb/device_database.h"

namespace devdb {

// side must be 1..DeviceDatabaseLimits::kMaxPictureSide; larger values are clamped.
GreyscalePicture MakeTargetTestPattern(std::string_view seed, std::uint32_t side);

}  // namespace devdb

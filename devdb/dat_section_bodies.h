#pragma once
// The bodies of a DAT's picture and features sections, in both forms. Version 1's plain
// bodies: width, height (u32) and raw pixels; count, descriptor bytes (u32), 24-byte points
// (x, y, size, angle, response as floats, octave as i32) and descriptors. Version 2 adds the
// compact bodies of a DAT's picture and features, as version 2 writes them: a page's record
// shrinks from about 250 KB (raw pixels, 1,000 keypoints of 56 bytes) to about 40 KB (with
// 400 selected keypoints of 52 bytes).
//
// Deflated picture: width (u32), height (u32), filter method (u32, 0: PNG's five row filters,
// each row led by its filter byte), then a zlib stream of height rows of 1 + width bytes. The
// picture is kept exactly; text and line art deflate to a tenth of their pixels.
//
// Compact features: count (u32), descriptor bytes (u32), then count points of 20 bytes each:
// x, y, size and angle (f32, as version 1: matching bins keypoints by turn and scale, so they
// are kept exactly), response (u16, the high half of its IEEE float: only its order matters),
// octave (u8), reserved (u8, 0); then the descriptors.
//
// Decoding checks every count and length against the body before anything is allocated, and
// inflates into a buffer of exactly the declared size: a stream that is short, long or damaged
// is refused with a line saying so.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devdb/device_database.h"

namespace devdb {

constexpr std::uint32_t kPlainFeaturePointBytes = 24;
constexpr std::uint32_t kCompactFeaturePointBytes = 20;

// "" and the record, or why the body is refused.
std::string DecodePicture(std::span<const std::uint8_t> body, GreyscalePicture& picture);
std::string DecodeFeatures(std::span<const std::uint8_t> body, TargetFeatures& features);

std::vector<std::uint8_t> EncodeDeflatedPicture(const GreyscalePicture& picture);
std::string DecodeDeflatedPicture(std::span<const std::uint8_t> body, GreyscalePicture& picture);

std::vector<std::uint8_t> EncodeCompactFeatures(const TargetFeatures& features);
std::string DecodeCompactFeatures(std::span<const std::uint8_t> body, TargetFeatures& features);

}  // namespace devdb

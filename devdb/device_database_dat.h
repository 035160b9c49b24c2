#pragma once
// The DAT half of a device database: a little-endian binary file with, for every target, its
// name and kind and, for image targets, the reference picture the camera matches against.
//
//   header (32 bytes) | section table (24 bytes a section) | section bodies | CRC-32 (4 bytes)
//
// Every piece of data is a section (type, target index, offset, length), so later versions can
// add sections (picture pyramids, feature points, descriptors) that older readers skip. The
// layout is given field by field in docs/device-database.md; the constants here are its names.
//
// Decoding checks, in this order: size and magic, version, declared length against the file
// (truncation), the CRC-32, then the table: every section inside the file, every target with
// exactly one info record and, for image targets, exactly one picture (a cylinder may have
// one), and at most one features record (keypoints with binary descriptors) per target.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devdb/device_database.h"

namespace devdb {

struct DeviceDatabaseDat {
    static constexpr std::uint8_t kMagic[8] = {0x89, 'L', 'D', 'B', '\r', '\n', 0x1A, '\n'};
    static constexpr std::uint16_t kVersion = 1;
    static constexpr std::uint32_t kHeaderBytes = 32;
    static constexpr std::uint32_t kSectionEntryBytes = 24;
    static constexpr std::uint32_t kChecksumBytes = 4;
    static constexpr std::uint32_t kMaxSections = 16 * DeviceDatabaseLimits::kMaxTargets;
    // Section target index for data that belongs to the whole database, not one target.
    static constexpr std::uint32_t kWholeDatabase = 0xFFFFFFFFu;

    enum SectionType : std::uint32_t { kTargetInfo = 1, kGreyscalePicture = 2, kFeatures = 3 };
    static constexpr std::uint32_t kFeaturePointBytes = 24;
    enum KindCode : std::uint8_t { kImageCode = 1, kCylinderCode = 2 };
};

// The DAT for targets (which the caller has checked). Sections are 8-byte aligned.
std::vector<std::uint8_t> EncodeDeviceDatabaseDat(const std::vector<DeviceTarget>& targets);

// Targets with name, kind and picture (sizes live in the XML), in DAT order.
DeviceDatabaseLoad DecodeDeviceDatabaseDat(std::span<const std::uint8_t> bytes);

}  // namespace devdb

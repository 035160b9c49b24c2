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
// one), and at most one features record (keypoints with binary descriptors) per target. A
// picture or features record may come in either form, plain or compact.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devdb/device_database.h"

namespace devdb {

struct DeviceDatabaseDat {
    static constexpr std::uint8_t kMagic[8] = {0x89, 'L', 'D', 'B', '\r', '\n', 0x1A, '\n'};
    // Version 2 adds the compact picture and features sections (dat_section_bodies.h);
    // readers read both versions.
    static constexpr std::uint16_t kVersion = 2;
    static constexpr std::uint16_t kPlainVersion = 1;
    static constexpr std::uint32_t kHeaderBytes = 32;
    static constexpr std::uint32_t kSectionEntryBytes = 24;
    static constexpr std::uint32_t kChecksumBytes = 4;
    static constexpr std::uint32_t kMaxSections = 16 * DeviceDatabaseLimits::kMaxTargets;
    // Section target index for data that belongs to the whole database, not one target.
    static constexpr std::uint32_t kWholeDatabase = 0xFFFFFFFFu;

    enum SectionType : std::uint32_t {
        kTargetInfo = 1,
        kGreyscalePicture = 2,
        kFeatures = 3,
        kDeflatedPicture = 4,
        kCompactFeatures = 5,
    };
    static constexpr std::uint32_t kFeaturePointBytes = 24;  // version 1 points
    enum KindCode : std::uint8_t { kImageCode = 1, kCylinderCode = 2 };
};

// The DAT for targets (which the caller has checked). Sections are 8-byte aligned.
std::vector<std::uint8_t> EncodeDeviceDatabaseDat(const std::vector<DeviceTarget>& targets,
                                                  DatLayout layout = DatLayout::Compact);

// Targets with name, kind and picture (sizes live in the XML), in DAT order.
DeviceDatabaseLoad DecodeDeviceDatabaseDat(std::span<const std::uint8_t> bytes);

}  // namespace devdb

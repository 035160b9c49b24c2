#pragma once
// The device database of our AR tracker: the list of printed pages (image targets) and curved
// labels (cylinder targets) the tracker recognises, kept as a pair of files: "<stem>.xml" lists
// the targets and their printed sizes, "<stem>.dat" beside it holds what the camera needs to
// recognise them (for image targets the reference picture). The format is laid out field by
// field in docs/device-database.md.
//
// This is a pure file library: it reads and writes the pair and checks that both halves agree.
// It touches nothing but the two files it is given; it does not log, and it knows nothing of the
// runtime or of the tracker that uses the targets. The app itself never opens these files: it
// stores the downloaded pair byte for byte and hands the XML's path to the tracker.
//
//   auto db = devdb::LoadDeviceDatabase(folder / "DeviceData.xml");
//   if (!db) { report(db.Error()); return; }      // one line saying what is wrong, and where
//   for (const auto& target : db.Targets()) ...   // file order
//
// Loading never trusts the files: every count, size and offset is bounded and checked, so a
// hostile or damaged pair fails with an error text instead of crashing or exhausting memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devdb {

enum class TargetKind { Image, Cylinder };

// An 8-bit greyscale picture, rows top to bottom, no padding: pixels.size() == width * height.
struct GreyscalePicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// One keypoint of a target's picture, in the stored picture's pixels (x right, y down): where,
// how large (diameter), which way (degrees, -1 when unknown), how strong and on which level of
// the picture's pyramid it was found.
struct FeaturePoint {
    float x = 0;
    float y = 0;
    float size = 0;
    float angle = -1;
    float response = 0;
    std::int32_t octave = 0;
};

// The precomputed features of one target: keypoints at several scales, each with a binary
// descriptor of descriptor_bytes bytes (descriptors.size() == points.size() * descriptor_bytes).
struct TargetFeatures {
    static constexpr std::uint32_t kMaxPoints = 1u << 16;
    static constexpr std::uint32_t kMaxDescriptorBytes = 64;
    std::uint32_t descriptor_bytes = 32;
    std::vector<FeaturePoint> points;
    std::vector<std::uint8_t> descriptors;
};

// One target. Sizes are in scene units (the units the pages were measured in when the database
// was made). Image targets use width, height and picture; cylinder targets use side_length,
// top_diameter and bottom_diameter; the fields of the other kind stay zero / empty. A cylinder
// may carry a picture too: its label unrolled, the width running once round the cylinder, the
// height along its side. `features` is there when the DAT carries them; a tracker computes
// them from the picture otherwise.
struct DeviceTarget {
    std::string name;
    TargetKind kind = TargetKind::Image;
    float width = 0;
    float height = 0;
    GreyscalePicture picture;
    float side_length = 0;
    float top_diameter = 0;
    float bottom_diameter = 0;
    std::optional<TargetFeatures> features;
};

// Bounds a database must keep; anything past them is refused as damaged or hostile.
struct DeviceDatabaseLimits {
    static constexpr std::size_t kMaxTargets = 4096;
    static constexpr std::size_t kMaxNameBytes = 255;
    static constexpr std::uintmax_t kMaxXmlBytes = 4u << 20;    // 4 MiB
    static constexpr std::uintmax_t kMaxDatBytes = 256u << 20;  // 256 MiB
    static constexpr std::uint32_t kMaxPictureSide = 4096;      // pixels
    static constexpr std::size_t kMaxXmlDepth = 32;             // element nesting
    static constexpr float kMaxSize = 1.0e6f;                   // scene units
};

// The outcome of a load: the targets in file order, or one line saying why the pair was refused.
class DeviceDatabaseLoad {
  public:
    static DeviceDatabaseLoad Success(std::vector<DeviceTarget> targets);
    static DeviceDatabaseLoad Failure(std::string error);

    bool Ok() const { return error_.empty(); }
    explicit operator bool() const { return Ok(); }
    // Empty when Ok().
    const std::string& Error() const { return error_; }
    // Empty when !Ok().
    const std::vector<DeviceTarget>& Targets() const { return targets_; }
    std::vector<DeviceTarget> TakeTargets() { return std::move(targets_); }

  private:
    std::vector<DeviceTarget> targets_;
    std::string error_;
};

// Checks a target list against the rules both files share: 0..kMaxTargets targets; names of 1 to
// kMaxNameBytes bytes of UTF-8 without control characters, unique even when letter case is
// ignored (the content server and its file system may not tell "Page" from "page"); sizes finite,
// positive and at most kMaxSize (a cylinder's diameters may be zero, not both); an image target's
// picture 1..kMaxPictureSide pixels a side with exactly width * height pixels (a cylinder's
// picture, when it has one, too); features, when present, consistent and inside the picture.
// Returns "" when the
// list is sound, else the first problem found.
std::string CheckDeviceTargets(const std::vector<DeviceTarget>& targets);

// Reads the XML at xml_path and the DAT beside it (same stem, ".dat") and checks that they agree:
// same targets, same order, same names and kinds, every target's records present.
DeviceDatabaseLoad LoadDeviceDatabase(const std::filesystem::path& xml_path);

// How the DAT holds pictures and features. Compact (version 2): pictures deflated, keypoints in
// 20 bytes; what a pair that travels to phones wants. Plain (version 1): raw pixels and 24-byte
// keypoints, as the first readers read it.
enum class DatLayout { Compact, Plain };

// Writes stem + ".xml" and stem + ".dat" for targets (checked with CheckDeviceTargets first).
// Each file is written to a temporary name beside it and then renamed over the old one, so a
// failed write leaves the earlier file as it was. Returns "" on success, else the error.
std::string WriteDeviceDatabase(const std::vector<DeviceTarget>& targets,
                                const std::filesystem::path& stem,
                                DatLayout layout = DatLayout::Compact);

}  // namespace devdb

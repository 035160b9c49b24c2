/*
 * Turns a list of targets into the bytes of a DAT and back, entirely in memory. Writing takes two
 * passes: PlanSections lists the sections with their lengths, then EncodeDeviceDatabaseDat appends
 * the bodies and patches their offsets into a table it reserved beforehand, finishing with the
 * file length and the checksum. Reading goes through a Decoder whose steps build on one another:
 * CheckFrame establishes the bounds, ReadTable files the sections it knows under their target in
 * records_, and Collect joins those records into the final list. Inside the decoder an empty
 * string means success and other text is the error.
 */
#include "devdb/device_database_dat.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "devdb/crc32.h"
#include "devdb/dat_section_bodies.h"
#include "devdb/device_target_checks.h"

namespace devdb {
namespace {

using Dat = DeviceDatabaseDat;

// Little-endian reads; callers have checked that the bytes are there.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    // Runs from the highest byte down, so the byte at the lowest address ends up least
    // significant: the bytes 34 12 (hex) give 0x12 first and then 0x1234. The width must not
    // exceed 8, or the top bytes would be shifted out.
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}
std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(ReadLe(b, at, 2));
}
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(ReadLe(b, at, 4));
}
std::uint64_t ReadU64(std::span<const std::uint8_t> b, std::size_t at) {
    return ReadLe(b, at, 8);
}

// Growing output buffer with little-endian writes, the counterpart of ReadLe. Put appends, while
// PutAt overwrites bytes that must already exist, which is how values known late get into space
// reserved early. Widths go up to 8, since shifting a 64-bit value by 64 or more is undefined.
class Writer {
  public:
    void Put(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void PutAt(std::size_t at, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void PutZeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void PutBytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Appends zeros up to the next multiple of 8 and adds nothing when the size is already one: 67
    // bytes become 72, and 72 stay 72.
    void AlignTo8() {
        while (bytes_.size() % 8 != 0) {
            bytes_.push_back(0);
        }
    }
    std::size_t Size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// One row of the section table, used for both writing and reading. The offset stays 0 during
// planning and is set when the body is placed; body stays empty for plain sections, which PutBody
// writes straight from the target.
struct SectionEntry {
    std::uint32_t type = 0;
    std::uint32_t target = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::vector<std::uint8_t> body;  // compact sections, encoded while planning
};

// Lists the sections target by target, in the order info, picture, features. The lengths recorded
// here go into the table unchanged, so they must equal what PutBody later writes. A compact body's
// length is known only after encoding, which is why those bodies are produced here and kept.
std::vector<SectionEntry> PlanSections(const std::vector<DeviceTarget>& targets, DatLayout layout) {
    std::vector<SectionEntry> sections;
    const bool compact = layout == DatLayout::Compact;
    for (std::uint32_t i = 0; i < targets.size(); ++i) {
        sections.push_back({Dat::kTargetInfo, i, 0, 8 + targets[i].name.size(), {}});
        // An image target gets a picture section unconditionally, because Collect refuses an image
        // without one. A cylinder gets one only if it has pixels.
        if (targets[i].kind == TargetKind::Image || !targets[i].picture.pixels.empty()) {
            if (compact) {
                auto body = EncodeDeflatedPicture(targets[i].picture);
                // The size is read before the body is moved away; braces evaluate their items from
                // left to right, so this order matters.
                sections.push_back({Dat::kDeflatedPicture, i, 0, body.size(), std::move(body)});
            } else {
                sections.push_back(
                    {Dat::kGreyscalePicture, i, 0, 8 + targets[i].picture.pixels.size(), {}});
            }
        }
        if (const auto& features = targets[i].features) {
            if (compact) {
                auto body = EncodeCompactFeatures(*features);
                sections.push_back({Dat::kCompactFeatures, i, 0, body.size(), std::move(body)});
            } else {
                // Two 4-byte counts come first, then the points and descriptors. With 100 points
                // and 32-byte descriptors the length is 8 + 100 * (24 + 32) = 5608. It matches the
                // written body only while descriptors holds exactly points times descriptor_bytes
                // bytes.
                sections.push_back({Dat::kFeatures,
                                    i,
                                    0,
                                    8 + features->points.size() *
                                            (Dat::kFeaturePointBytes + features->descriptor_bytes),
                                    {}});
            }
        }
    }
    return sections;
}

// Writes one body at the current end of the output. The last branch takes whatever type is left,
// which from PlanSections can only be plain features, so a new section type needs its own branch
// here.
void PutBody(Writer& out, const SectionEntry& section, const DeviceTarget& target) {
    if (section.type == Dat::kDeflatedPicture || section.type == Dat::kCompactFeatures) {
        out.PutBytes(section.body);
    } else if (section.type == Dat::kTargetInfo) {
        out.Put(target.kind == TargetKind::Image ? Dat::kImageCode : Dat::kCylinderCode, 1);
        // Three filler bytes put the name length at offset 4 of the body, where ReadInfo looks for
        // it.
        out.Put(0, 3);
        out.Put(target.name.size(), 4);
        out.PutBytes(
            {reinterpret_cast<const std::uint8_t*>(target.name.data()), target.name.size()});
    } else if (section.type == Dat::kGreyscalePicture) {
        out.Put(target.picture.width, 4);
        out.Put(target.picture.height, 4);
        out.PutBytes(target.picture.pixels);
    } else {
        const TargetFeatures& features = *target.features;
        out.Put(features.points.size(), 4);
        out.Put(features.descriptor_bytes, 4);
        for (const FeaturePoint& p : features.points) {
            for (const float value : {p.x, p.y, p.size, p.angle, p.response}) {
                // Stores the float's exact bit pattern, so no rounding takes place: the angle -1
                // is 0xBF800000 and is written as 00 00 80 BF.
                out.Put(std::bit_cast<std::uint32_t>(value), 4);
            }
            // The octave may be negative; the cast keeps its two's complement bits, so -1 is
            // written as four FF bytes.
            out.Put(static_cast<std::uint32_t>(p.octave), 4);
        }
        out.PutBytes(features.descriptors);
    }
}

// What the section table says about one target while it is being read.
struct TargetRecords {
    // An empty optional means that no such section has been seen yet. This is how duplicates are
    // noticed in ReadTable and gaps in Collect, whatever order the sections come in.
    std::optional<DeviceTarget> info;
    std::optional<GreyscalePicture> picture;
    std::optional<TargetFeatures> features;
};

// Decodes one DAT. It keeps a view of the bytes, not a copy, so the buffer must outlive Run.
class Decoder {
  public:
    explicit Decoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The order is fixed: ReadTable indexes with counts and bounds that CheckFrame has validated,
    // and Collect needs the records ReadTable filled.
    DeviceDatabaseLoad Run() {
        if (auto e = CheckFrame(); !e.empty()) {
            return DeviceDatabaseLoad::Failure(std::move(e));
        }
        if (auto e = ReadTable(); !e.empty()) {
            return DeviceDatabaseLoad::Failure(std::move(e));
        }
        return Collect();
    }

  private:
    // Magic, version, length and checksum: whether this is an intact DAT at all.
    std::string CheckFrame() {
        const std::size_t size = bytes_.size();
        // Compares only as many magic bytes as the file has. A file cut off within the magic, even
        // an empty one, is therefore reported as truncated below and not as some other format.
        const std::size_t prefix = std::min<std::size_t>(size, sizeof Dat::kMagic);
        if (!std::equal(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(prefix),
                        std::begin(Dat::kMagic))) {
            return "not a device database DAT (wrong magic)";
        }
        // From here on at least 36 bytes are present, so the fixed header reads below stay inside
        // the buffer and the subtraction for body_end_ cannot wrap.
        if (size < Dat::kHeaderBytes + Dat::kChecksumBytes) {
            return "DAT is truncated: " + std::to_string(size) + " bytes, shorter than its header";
        }
        if (size > DeviceDatabaseLimits::kMaxDatBytes) {
            return "DAT is larger than the limit";
        }
        if (const std::uint16_t version = ReadU16(bytes_, 8);
            version != Dat::kVersion && version != Dat::kPlainVersion) {
            return "unsupported DAT version " + std::to_string(version);
        }
        // These values are read before the checksum is verified, so they must not be used for
        // indexing or allocation until the range checks further down have passed.
        header_bytes_ = ReadU16(bytes_, 10);
        target_count_ = ReadU32(bytes_, 12);
        section_count_ = ReadU32(bytes_, 16);
        const std::uint64_t declared = ReadU64(bytes_, 24);
        // Comparing lengths before the checksum gives a cut-off download a precise message instead
        // of a general checksum mismatch.
        if (size < declared) {
            return "DAT is truncated: " + std::to_string(size) + " of " + std::to_string(declared) +
                   " bytes";
        }
        if (size > declared) {
            return "DAT has " + std::to_string(size - declared) + " bytes past its end";
        }
        // The checksum fills the last four bytes and covers everything in front of them, header
        // and table included.
        body_end_ = size - Dat::kChecksumBytes;
        const std::uint32_t stored = ReadU32(bytes_, body_end_);
        const std::uint32_t computed = Crc32(bytes_.first(body_end_));
        if (stored != computed) {
            return "DAT checksum mismatch: the file is damaged";
        }
        // A header longer than 32 bytes is accepted, and the table then starts after it, so extra
        // header fields do not stop this reader. A shorter one would let the table overlap the
        // fields read above.
        if (header_bytes_ < Dat::kHeaderBytes || header_bytes_ > body_end_) {
            return "DAT header size " + std::to_string(header_bytes_) + " is not valid";
        }
        if (target_count_ > DeviceDatabaseLimits::kMaxTargets) {
            return "DAT lists " + std::to_string(target_count_) + " targets, more than the limit";
        }
        if (section_count_ > Dat::kMaxSections) {
            return "DAT lists " + std::to_string(section_count_) + " sections, more than the limit";
        }
        // Both counts are bounded, so this cannot overflow.
        table_end_ =
            std::uint64_t{header_bytes_} + std::uint64_t{section_count_} * Dat::kSectionEntryBytes;
        if (table_end_ > body_end_) {
            return "DAT section table runs past the end of the file";
        }
        return "";
    }

    std::string ReadTable() {
        // Sized once, after the target count was limited, so a target index below target_count_ is
        // a valid index here.
        records_.resize(target_count_);
        for (std::uint32_t i = 0; i < section_count_; ++i) {
            const std::size_t at = header_bytes_ + std::size_t{i} * Dat::kSectionEntryBytes;
            const SectionEntry s{ReadU32(bytes_, at),
                                 ReadU32(bytes_, at + 4),
                                 ReadU64(bytes_, at + 8),
                                 ReadU64(bytes_, at + 16),
                                 {}};
            const std::string where = "DAT section " + std::to_string(i + 1);
            // The order of the tests matters: once the offset is known to be at most body_end_,
            // the subtraction cannot wrap. Adding offset and length instead could overflow 64 bits
            // and let a huge length through. These bounds apply to unknown section types as well.
            if (s.offset < table_end_ || s.offset > body_end_ || s.length > body_end_ - s.offset) {
                return where + " lies outside the file";
            }
            // The whole-database marker passes here because a section type this reader skips may
            // use it; the three Read methods refuse it for their own types before indexing
            // records_.
            if (s.target != Dat::kWholeDatabase && s.target >= target_count_) {
                return where + " names target " + std::to_string(s.target + 1) + " of " +
                       std::to_string(target_count_);
            }
            const auto body = bytes_.subspan(static_cast<std::size_t>(s.offset),
                                             static_cast<std::size_t>(s.length));
            std::string e;
            if (s.type == Dat::kTargetInfo) {
                e = ReadInfo(s.target, body);
            } else if (s.type == Dat::kGreyscalePicture || s.type == Dat::kDeflatedPicture) {
                e = ReadPicture(s.target, body, s.type == Dat::kDeflatedPicture);
            } else if (s.type == Dat::kFeatures || s.type == Dat::kCompactFeatures) {
                e = ReadFeatures(s.target, body, s.type == Dat::kCompactFeatures);
            }  // other types: later additions, skipped
            if (!e.empty()) {
                return where + ": " + e;
            }
        }
        return "";
    }

    std::string ReadInfo(std::uint32_t target, std::span<const std::uint8_t> body) {
        if (target == Dat::kWholeDatabase) {
            return "target record without a target";
        }
        if (records_[target].info) {
            return "second record for target " + std::to_string(target + 1);
        }
        if (body.size() < 8) {
            return "target record is too short";
        }
        const std::uint32_t name_bytes = ReadU32(body, 4);
        // The size is at least 8 here, so the subtraction cannot wrap. Requiring equality rules
        // out both a name running past the body and stray bytes after it: an 11-byte body must
        // declare a 3-byte name.
        if (name_bytes != body.size() - 8) {
            return "target record length does not match its name";
        }
        DeviceTarget info;
        if (body[0] == Dat::kImageCode) {
            info.kind = TargetKind::Image;
        } else if (body[0] == Dat::kCylinderCode) {
            info.kind = TargetKind::Cylinder;
        } else {
            return "unknown target kind " + std::to_string(body[0]);
        }
        info.name.assign(reinterpret_cast<const char*>(body.data() + 8), name_bytes);
        if (auto e = CheckTargetName(info.name); !e.empty()) {
            return "target " + std::to_string(target + 1) + " " + e;
        }
        records_[target].info = std::move(info);
        return "";
    }

    std::string ReadPicture(std::uint32_t target, std::span<const std::uint8_t> body,
                            bool deflated) {
        if (target == Dat::kWholeDatabase) {
            return "picture without a target";
        }
        // Plain and deflated pictures share this slot, so one of each for the same target also
        // counts as a duplicate. The section type selects the decoder; the file's version plays no
        // part.
        if (records_[target].picture) {
            return "second picture for target " + std::to_string(target + 1);
        }
        GreyscalePicture picture;
        if (auto e = deflated ? DecodeDeflatedPicture(body, picture) : DecodePicture(body, picture);
            !e.empty()) {
            return e;
        }
        records_[target].picture = std::move(picture);
        return "";
    }

    std::string ReadFeatures(std::uint32_t target, std::span<const std::uint8_t> body,
                             bool compact) {
        if (target == Dat::kWholeDatabase) {
            return "features without a target";
        }
        if (records_[target].features) {
            return "second features record for target " + std::to_string(target + 1);
        }
        // Decodes the record on its own. Whether the points fit the picture is left to Collect,
        // because the picture's section may come later in the table.
        TargetFeatures features;
        if (auto e =
                compact ? DecodeCompactFeatures(body, features) : DecodeFeatures(body, features);
            !e.empty()) {
            return e;
        }
        records_[target].features = std::move(features);
        return "";
    }

    DeviceDatabaseLoad Collect() {
        std::vector<DeviceTarget> targets;
        targets.reserve(records_.size());
        for (std::size_t i = 0; i < records_.size(); ++i) {
            TargetRecords& r = records_[i];
            if (!r.info) {
                return DeviceDatabaseLoad::Failure("DAT has no record for target " +
                                                   std::to_string(i + 1));
            }
            if (r.info->kind == TargetKind::Image) {
                if (!r.picture) {
                    return DeviceDatabaseLoad::Failure("DAT has no picture for " +
                                                       DescribeTarget(i, r.info->name));
                }
            }
            // The picture has to move into the target before the features are checked, since that
            // check reads it from there. A cylinder without a picture hands the check an empty
            // one.
            if (r.picture) {
                r.info->picture = std::move(*r.picture);
            }
            if (r.features) {
                const GreyscalePicture& picture = r.info->picture;
                if (auto e = CheckFeatures(*r.features, picture); !e.empty()) {
                    return DeviceDatabaseLoad::Failure("DAT features of " +
                                                       DescribeTarget(i, r.info->name) + ": " + e);
                }
                r.info->features = std::move(*r.features);
            }
            targets.push_back(std::move(*r.info));
        }
        // Zero targets give a successful, empty list. The printed sizes are still zero at this
        // point, as no section carries them.
        return DeviceDatabaseLoad::Success(std::move(targets));
    }

    std::span<const std::uint8_t> bytes_;
    // Also the offset at which the section table starts.
    std::uint16_t header_bytes_ = 0;
    std::uint32_t target_count_ = 0;
    std::uint32_t section_count_ = 0;
    // Offset of the checksum, and the exclusive upper limit for section bodies.
    std::size_t body_end_ = 0;
    // First byte after the table; a body starting below it is refused, so a section cannot alias
    // the header or the table.
    std::uint64_t table_end_ = 0;
    // Indexed by the target number from the section table, which is also the order of the
    // resulting list.
    std::vector<TargetRecords> records_;
};

}  // namespace

// Works for one cylinder named "can" without picture or features as follows: the header ends at 32
// and the table at 56, the body takes 11 bytes up to 67, padding leads to 72, and the checksum
// brings the file to 76 bytes.
std::vector<std::uint8_t> EncodeDeviceDatabaseDat(const std::vector<DeviceTarget>& targets,
                                                  DatLayout layout) {
    std::vector<SectionEntry> sections = PlanSections(targets, layout);
    Writer out;
    out.PutBytes(Dat::kMagic);
    out.Put(layout == DatLayout::Compact ? Dat::kVersion : Dat::kPlainVersion, 2);
    out.Put(Dat::kHeaderBytes, 2);
    out.Put(targets.size(), 4);
    out.Put(sections.size(), 4);
    out.Put(0, 4);  // flags, none defined
    out.Put(0, 8);  // file length, filled in below
    const std::size_t table_at = out.Size();
    // Reserves the table at its final size, because the bodies that follow determine the offsets
    // it will hold.
    out.PutZeros(sections.size() * Dat::kSectionEntryBytes);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        out.AlignTo8();
        // Taken after the padding and before the body, so the offset points at the body's first
        // byte. Padding belongs to no section and is not counted in a length.
        sections[i].offset = out.Size();
        PutBody(out, sections[i], targets[sections[i].target]);
        const std::size_t at = table_at + i * Dat::kSectionEntryBytes;
        out.PutAt(at, sections[i].type, 4);
        out.PutAt(at + 4, sections[i].target, 4);
        out.PutAt(at + 8, sections[i].offset, 8);
        out.PutAt(at + 16, sections[i].length, 8);
    }
    out.AlignTo8();
    // Offset 24 is the length field left as zero above. The stored length includes the checksum
    // still to be appended, matching the comparison with the full file size in CheckFrame.
    out.PutAt(24, out.Size() + Dat::kChecksumBytes, 8);
    // Must come last: the checksum covers the patched table and length, so changing a byte after
    // this would make the decoder refuse the file.
    out.Put(Crc32(out.Bytes()), 4);
    // Bytes() returns a reference, so without the explicit move the whole buffer would be copied.
    return std::move(out.Bytes());
}

DeviceDatabaseLoad DecodeDeviceDatabaseDat(std::span<const std::uint8_t> bytes) {
    return Decoder(bytes).Run();
}

}  // namespace devdb

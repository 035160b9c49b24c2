// The DAT half of the pair: damage, truncation, mismatches and hostile counts each fail the load
// with their own line. Offsets below follow the layout: a 32-byte header, then 24-byte section
// entries (type, target, offset, length); the sample's sections are info 1, picture 1, info 2,
// info 3, picture 3. The byte-level cases spoil a version 1 (plain) DAT, as older makers wrote
// it and readers keep reading; the compact bodies of version 2 have their own cases below.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devdb/crc32.h"
#include "devdb/device_database.h"
#include "tests/devdb/devdb_fixture.h"

namespace {

using namespace devdb_test;
using devdb::LoadDeviceDatabase;
using devdb::WriteDeviceDatabase;
using ::testing::HasSubstr;

using DatTest = DeviceDatabaseFolder;

// Writes the lowest byte first, whatever the byte order of the host: 0x0102 with width 2 is stored
// as 02 01. It overwrites in place and never grows the vector, so at + width must not exceed its
// size.
void PutLe(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Recomputes the trailing CRC-32, so that a test reaches the checks behind it.
void Reseal(Bytes& b) {
    const std::size_t body = b.size() - 4;
    PutLe(b, body, devdb::Crc32({b.data(), body}), 4);
}

// Position of a table entry, with sections counted from 0 although the error texts count from 1.
// Entry(1) is 32 + 24 = 56, so that section's offset field starts at 64 and its length field at
// 72.
constexpr std::size_t Entry(std::size_t section) {
    return 32 + 24 * section;
}

TEST_F(DatTest, DamagedDatFailsWithItsOwnError) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "DAT is truncated: 0 bytes"},
        {"inside the magic", [](Bytes& b) { b.resize(5); }, "DAT is truncated: 5 bytes"},
        {"inside the header", [](Bytes& b) { b.resize(20); }, "shorter than its header"},
        {"inside the table", [](Bytes& b) { b.resize(60); }, "DAT is truncated: 60 of"},
        {"half way", [](Bytes& b) { b.resize(b.size() / 2); }, "DAT is truncated"},
        {"last byte", [](Bytes& b) { b.pop_back(); }, "DAT is truncated"},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "1 bytes past its end"},
        {"magic", [](Bytes& b) { b[1] = 'X'; }, "DeviceData.dat: not a device database DAT"},
        {"text transfer", [](Bytes& b) { b.erase(b.begin() + 4); }, "wrong magic"},
        {"version", [](Bytes& b) { PutLe(b, 8, 3, 2); }, "unsupported DAT version 3"},
        {"pixel flipped", [](Bytes& b) { b[b.size() - 10] ^= 0x01; }, "checksum mismatch"},
        {"checksum flipped", [](Bytes& b) { b.back() ^= 0x80; }, "checksum mismatch"},
        {"huge target count", [](Bytes& b) { PutLe(b, 12, 0xFFFFFFFF, 4), Reseal(b); },
         "DAT lists 4294967295 targets, more than the limit"},
        {"huge section count", [](Bytes& b) { PutLe(b, 16, 0xFFFFFFFF, 4), Reseal(b); },
         "sections, more than the limit"},
        {"table past the end", [](Bytes& b) { PutLe(b, 16, 60000, 4), Reseal(b); },
         "section table runs past the end"},
        {"offset overflows", [](Bytes& b) { PutLe(b, Entry(1) + 8, ~0ull - 3, 8), Reseal(b); },
         "DAT section 2 lies outside the file"},
        {"length overflows", [](Bytes& b) { PutLe(b, Entry(1) + 16, ~0ull, 8), Reseal(b); },
         "DAT section 2 lies outside the file"},
        {"section over the header", [](Bytes& b) { PutLe(b, Entry(0) + 8, 0, 8), Reseal(b); },
         "section 1 lies outside the file"},
        {"target out of range", [](Bytes& b) { PutLe(b, Entry(3) + 4, 7, 4), Reseal(b); },
         "DAT section 4 names target 8 of 3"},
        {"picture sides overflow",
         [&](Bytes& b) {
             const std::size_t body = b[Entry(1) + 8] | std::size_t{b[Entry(1) + 9]} << 8;
             PutLe(b, body, 0xFFFFFFFF, 4), PutLe(b, body + 4, 0xFFFFFFFF, 4), Reseal(b);
         },
         "picture must be 1 to 4096 pixels a side"},
        {"picture length",
         [&](Bytes& b) {
             const std::size_t body = b[Entry(1) + 8] | std::size_t{b[Entry(1) + 9]} << 8;
             PutLe(b, body, 3, 4), Reseal(b);
         },
         "picture length does not match"},
        {"picture missing", [](Bytes& b) { PutLe(b, Entry(4), 99, 4), Reseal(b); },
         "DAT has no picture for target 3"},
        {"record missing", [](Bytes& b) { PutLe(b, Entry(2), 99, 4), Reseal(b); },
         "DAT has no record for target 2"},
        {"record twice", [](Bytes& b) { PutLe(b, Entry(3) + 4, 1, 4), Reseal(b); },
         "second record for target 2"},
        {"unknown kind",
         [&](Bytes& b) {
             const std::size_t body = b[Entry(2) + 8] | std::size_t{b[Entry(2) + 9]} << 8;
             b[body] = 9, Reseal(b);
         },
         "unknown target kind 9"},
    };
    ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem(), devdb::DatLayout::Plain), "");
    const Bytes intact = ReadDat();
    for (const Case& c : cases) {
        Bytes spoiled = intact;
        c.spoil(spoiled);
        WriteDat(spoiled);
        const auto db = LoadDeviceDatabase(Xml());
        EXPECT_FALSE(db) << c.what;
        EXPECT_THAT(db.Error(), HasSubstr(c.error)) << c.what;
    }
}

TEST_F(DatTest, UnknownSectionsAreSkippedSoLaterAdditionsKeepOldReadersWorking) {
    ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem()), "");
    Bytes b = ReadDat();
    // Adds one table entry: a section of a type this reader does not know, for the whole
    // database, with an empty body; every other section moves down by the entry's 24 bytes.
    const std::size_t sections = b[16];
    // Takes the header and the existing table, 32 + 5 * 24 = 152 bytes; the new entry goes right
    // behind them, before the bodies.
    Bytes grown(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(Entry(sections)));
    grown.insert(grown.end(), 24, 0);
    grown.insert(grown.end(), b.begin() + static_cast<std::ptrdiff_t>(Entry(sections)), b.end());
    for (std::size_t s = 0; s < sections; ++s) {  // bodies moved down by one entry
        const std::size_t at = Entry(s) + 8;
        std::uint64_t offset = 0;
        // The test inside the loop lowers i before the body runs, so i goes from 7 to 0 and the
        // highest byte of the little-endian offset is taken first.
        for (std::size_t i = 8; i-- > 0;) {
            offset = offset << 8 | grown[at + i];
        }
        PutLe(grown, at, offset + 24, 8);
    }
    PutLe(grown, 16, sections + 1, 4);
    PutLe(grown, Entry(sections), 0x100, 4);           // a later section type
    PutLe(grown, Entry(sections) + 4, 0xFFFFFFFF, 4);  // for the whole database
    // Points just behind the enlarged table, at 32 + 6 * 24 = 176. The body is empty, but its
    // offset must still lie inside the file.
    PutLe(grown, Entry(sections) + 8, Entry(sections + 1), 8);
    PutLe(grown, Entry(sections) + 16, 0, 8);
    // The header records the total file size at byte 24; left at the old value, it would make the
    // file look 24 bytes too long.
    PutLe(grown, 24, grown.size(), 8);
    Reseal(grown);
    WriteDat(grown);
    const auto db = LoadDeviceDatabase(Xml());
    ASSERT_TRUE(db) << db.Error();
    EXPECT_EQ(db.Targets().size(), 3u);
}

TEST_F(DatTest, DatOfAnotherXmlDoesNotMatch) {
    struct Case {
        const char* what;
        // Changes the targets that the foreign DAT is written from; the XML keeps the unchanged
        // sample.
        std::function<void(std::vector<DeviceTarget>&)> other;
        const char* error;
    };
    const Case cases[] = {
        {"fewer targets", [](auto& t) { t.pop_back(); },
         "DeviceData.dat does not match the XML: it holds 2 targets, the XML lists 3"},
        {"renamed", [](auto& t) { t[1].name = "jug"; },
         "target 2 \"mug\" is named \"jug\" in the DAT"},
        {"reordered", [](auto& t) { std::swap(t[0], t[2]); }, "target 1 \"page_one\" is named"},
        {"other kind", [](auto& t) { t[1] = Image("mug", 1, 1, 1, 1); },
         "target 2 \"mug\" is of another kind in the DAT"},
    };
    for (const Case& c : cases) {
        auto other = SampleTargets();
        c.other(other);
        ASSERT_EQ(WriteDeviceDatabase(other, folder_ / "Other"), "") << c.what;
        // Writes a matching pair first, then replaces only its DAT by the foreign one. That DAT is
        // intact in itself, so nothing but the comparison with the XML can refuse it.
        ASSERT_EQ(WriteDeviceDatabase(SampleTargets(), Stem()), "");
        fs::copy_file(folder_ / "Other.dat", Dat(), fs::copy_options::overwrite_existing);
        const auto db = LoadDeviceDatabase(Xml());
        EXPECT_FALSE(db) << c.what;
        EXPECT_THAT(db.Error(), HasSubstr(c.error)) << c.what;
    }
}

}  // namespace

namespace {

// Other tools (zlib's crc32, Python's binascii.crc32) must compute the same checksum.
TEST(DatChecksum, IsTheZlibCrc32) {
    const std::string check = "123456789";
    EXPECT_EQ(devdb::Crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
              0xCBF43926u);
}

}  // namespace

namespace {

using devdb::FeaturePoint;
using devdb::TargetFeatures;

// Two points with 4 descriptor bytes each need exactly 8 bytes. Both points lie inside the 4 x 3
// picture of the first sample target, as the writer demands.
TargetFeatures TwoFeatures() {
    TargetFeatures features;
    features.descriptor_bytes = 4;
    features.points = {FeaturePoint{0.5f, 1.25f, 31.f, 90.f, 0.001f, 0},
                       FeaturePoint{3.f, 2.5f, 44.64f, -1.f, 0.f, 3}};
    features.descriptors = {1, 2, 3, 4, 250, 251, 252, 253};
    return features;
}

using DatFeaturesTest = DeviceDatabaseFolder;

TEST_F(DatFeaturesTest, FeaturesAndALabelPictureReadBackAsWritten) {
    auto targets = SampleTargets();
    targets[0].features = TwoFeatures();
    targets[1].picture = {2, 2, {9, 8, 7, 6}};  // the mug's label, unrolled
    // Both keep every number but the response, which compact keeps to its first 8 bits of
    // mantissa (only the order of responses matters).
    for (const auto layout : {devdb::DatLayout::Plain, devdb::DatLayout::Compact}) {
        const bool plain = layout == devdb::DatLayout::Plain;
        SCOPED_TRACE(plain ? "plain" : "compact");
        ASSERT_EQ(WriteDeviceDatabase(targets, Stem(), layout), "");
        EXPECT_EQ(ReadDat()[8], plain ? 1 : 2);  // the version
        const auto loaded = LoadDeviceDatabase(Xml());
        ASSERT_TRUE(loaded) << loaded.Error();
        const auto& page = loaded.Targets()[0];
        ASSERT_TRUE(page.features.has_value());
        ASSERT_EQ(page.features->points.size(), 2u);
        const FeaturePoint& a = page.features->points[0];
        const FeaturePoint& b = page.features->points[1];
        EXPECT_EQ(a.x, 0.5f);
        EXPECT_EQ(a.y, 1.25f);
        EXPECT_EQ(a.angle, 90.f);
        EXPECT_NEAR(a.response, 0.001f, plain ? 0 : 0.00001);
        EXPECT_EQ(b.x, 3.f);
        EXPECT_EQ(b.size, 44.64f);
        EXPECT_EQ(b.angle, -1.f);  // unknown stays unknown
        EXPECT_EQ(b.octave, 3);
        EXPECT_EQ(page.features->descriptors, TwoFeatures().descriptors);
        EXPECT_EQ(page.picture.pixels, targets[0].picture.pixels);
        EXPECT_EQ(loaded.Targets()[1].picture.pixels, (std::vector<std::uint8_t>{9, 8, 7, 6}));
        // A DAT without features still loads: the tracker computes them.
        EXPECT_FALSE(loaded.Targets()[2].features.has_value());
    }
}

TEST_F(DatFeaturesTest, InconsistentFeaturesAreRefusedByWriterAndReader) {
    auto targets = SampleTargets();
    targets[0].features = TwoFeatures();
    targets[0].features->points[0].x = 100.f;  // outside the 4x3 picture
    EXPECT_THAT(WriteDeviceDatabase(targets, Stem()), HasSubstr("feature point outside"));
    // Starts again from good features, so that the next message can come only from the missing
    // descriptor byte: 7 are left where 8 are needed.
    targets[0].features = TwoFeatures();
    targets[0].features->descriptors.pop_back();
    EXPECT_THAT(WriteDeviceDatabase(targets, Stem()), HasSubstr("do not match the points"));

    // A hostile point count in the file: refused before anything is allocated for it.
    targets[0].features = TwoFeatures();
    ASSERT_EQ(WriteDeviceDatabase(targets, Stem()), "");
    Bytes dat = ReadDat();
    // The features section sits between picture 1 and info 2, which moves the later sections up by
    // one compared with the plain sample.
    const std::size_t features_entry = Entry(2);  // info 1, picture 1, features 1
    std::size_t body = 0;
    for (std::size_t i = 0; i < 8; ++i)
        body |= std::size_t{dat[features_entry + 8 + i]} << (8 * i);
    // The point count is the first field of the features body. It is resealed afterwards, so the
    // count itself is what gets refused and not the checksum.
    PutLe(dat, body, 0xFFFFFFF0u, 4);
    Reseal(dat);
    WriteDat(dat);
    EXPECT_THAT(LoadDeviceDatabase(Xml()).Error(), HasSubstr("impossible counts"));
}

}  // namespace

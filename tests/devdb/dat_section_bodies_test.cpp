// The compact bodies of a version 2 DAT: a deflated picture reads back pixel for pixel, and a
// stream that is short, long, damaged or of an unknown filter is refused with its own line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "devdb/dat_section_bodies.h"

namespace {

using devdb::GreyscalePicture;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Odd sides, flat paper, hard edges, a gradient and noise: every filter gets its turn.
GreyscalePicture Sample() {
    // The seed is fixed and std::mt19937 is fully specified, so each run builds the same 37 by 23
    // picture of 851 pixels.
    GreyscalePicture p{37, 23, {}};
    std::mt19937 rng(5);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            int v = 250;
            if (x > 10 && x < 20)
                v = 20;  // a stroke
            // Later rules overwrite earlier ones: from row 16 down the gradient replaces the
            // stroke, and columns 29 to 36 are noise in each row. The gradient peaks at 36 * 6 +
            // 22 = 238, so the cast to a byte never wraps.
            if (y > 15)
                v = static_cast<int>(x * 6 + y);  // a gradient
            if (x > 28)
                v = static_cast<int>(rng() % 256);  // noise
            p.pixels.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return p;
}

// Overwrites four bytes in place, lowest first, so 0xFFFFFFF0 becomes F0 FF FF FF. Nothing is
// checked or grown: b must already hold at + 4 bytes.
void PutLe(Bytes& b, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(DeflatedPicture, ReadsBackPixelForPixelAndSmallerThanRaw) {
    const GreyscalePicture sample = Sample();
    const Bytes body = devdb::EncodeDeflatedPicture(sample);
    GreyscalePicture read;
    ASSERT_EQ(devdb::DecodeDeflatedPicture(body, read), "");
    EXPECT_EQ(read.width, sample.width);
    EXPECT_EQ(read.height, sample.height);
    EXPECT_EQ(read.pixels, sample.pixels);
    // The body also carries a 12-byte header, so deflate has to win that back despite the noisy
    // columns.
    EXPECT_LT(body.size(), sample.pixels.size());
}

TEST(DeflatedPicture, DamagedBodiesAreRefusedWithTheirOwnError) {
    const GreyscalePicture sample = Sample();
    const Bytes intact = devdb::EncodeDeflatedPicture(sample);
    // Rows whose filter bytes are 7, packed as a writer would.
    Bytes bad_filter;
    {
        // A packed row is one filter byte followed by its pixels, here 23 * 38 = 874 bytes. The
        // total is right for the declared sides, which leaves the filter of row 1 as the first
        // thing to refuse.
        Bytes rows(std::size_t{sample.height} * (sample.width + 1), 7);
        uLongf size = compressBound(static_cast<uLong>(rows.size()));
        Bytes packed(size);
        // size goes in as the room available and comes back as the length written, so only that
        // many bytes are copied below.
        compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 9);
        bad_filter.assign(intact.begin(), intact.begin() + 12);
        bad_filter.insert(bad_filter.end(), packed.begin(),
                          packed.begin() + static_cast<std::ptrdiff_t>(size));
    }
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* error;
    };
    // Width sits at byte 0, height at 4, the filter method at 8 and the zlib stream from 12.
    // Declaring 24 rows asks for 912 bytes where the stream yields 874, hence "shorter"; 22 rows
    // ask for 836, hence "longer". Cutting six bytes removes the four-byte checksum and the end of
    // the deflate data, so the stream never finishes and counts as damaged.
    const Case cases[] = {
        {"no header", [](Bytes& b) { b.resize(10); }, "too short"},
        {"no width", [](Bytes& b) { PutLe(b, 0, 0); }, "1 to 4096 pixels a side"},
        {"huge height", [](Bytes& b) { PutLe(b, 4, 0xFFFFFFFF); }, "1 to 4096 pixels a side"},
        {"filter method", [](Bytes& b) { PutLe(b, 8, 1); }, "unknown filter method 1"},
        {"a row more declared", [&](Bytes& b) { PutLe(b, 4, sample.height + 1); }, "shorter"},
        {"a row less declared", [&](Bytes& b) { PutLe(b, 4, sample.height - 1); }, "longer"},
        {"bytes after the stream", [](Bytes& b) { b.push_back(0); }, "longer"},
        {"stream cut short", [](Bytes& b) { b.resize(b.size() - 6); }, "damaged"},
        {"stream scrambled", [](Bytes& b) { b[14] ^= 0xFF, b[20] ^= 0x55; }, "damaged"},
        {"row filter", [&](Bytes& b) { b = bad_filter; }, "row 1 has unknown filter 7"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so damage does not add up.
        Bytes spoiled = intact;
        c.spoil(spoiled);
        GreyscalePicture read;
        EXPECT_THAT(devdb::DecodeDeflatedPicture(spoiled, read), HasSubstr(c.error)) << c.what;
    }
}

TEST(CompactFeatures, HostileCountsAndLengthsAreRefused) {
    devdb::TargetFeatures features;
    features.descriptor_bytes = 32;
    features.points = {{1, 2, 31, 45, 0.5f, 1}};
    features.descriptors.assign(32, 7);
    const Bytes intact = devdb::EncodeCompactFeatures(features);
    // Pins the layout that the offsets below rely on: 8 bytes of counts, one point, then its 32
    // descriptor bytes.
    ASSERT_EQ(intact.size(), 8u + devdb::kCompactFeaturePointBytes + 32u);
    const auto refusal = [](Bytes b) {
        devdb::TargetFeatures read;
        return devdb::DecodeCompactFeatures(b, read);
    };
    EXPECT_EQ(refusal(intact), "");
    Bytes b = intact;
    // Claims 4294967280 points in a body that holds one.
    PutLe(b, 0, 0xFFFFFFF0u);
    EXPECT_THAT(refusal(b), HasSubstr("impossible counts"));
    b = intact;
    PutLe(b, 4, 0);
    EXPECT_THAT(refusal(b), HasSubstr("impossible counts"));
    b = intact;
    b.pop_back();
    EXPECT_THAT(refusal(b), HasSubstr("does not match its point count"));
    // Five bytes cannot even hold the 8 bytes of counts.
    EXPECT_THAT(refusal(Bytes(5, 0)), HasSubstr("too short"));
}

}  // namespace

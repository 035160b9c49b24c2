/*
 * Converts pictures and keypoint features between their in-memory structs and the byte bodies of a
 * DAT. Pictures are read raw or as filtered, deflated rows; features are read with plain or
 * compact points through one shared template, and only the deflated and compact forms are written
 * here. Decoders return "" on success or a reason, and a refused body can leave the output struct
 * partly filled, so callers must look at the text first. Encoder and decoder share Predict, which
 * is what lets a filtered row be undone exactly.
 */
#include "devdb/dat_section_bodies.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace devdb {
namespace {

constexpr std::uint32_t kRowFilters = 0;  // the one filter method defined

// Lowest byte first, and bits above `width` bytes are dropped: 0x1234 with width 2 appends 34 12.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Walks from the highest byte down, so 34 12 becomes 0x12 and then 0x1234. There is no bounds
// check: the caller must have made sure that `at + width` lies inside the body. The result holds
// at most 4 bytes.
std::uint32_t ReadLe(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | b[at + i];
    return value;
}

// Picks the neighbour nearest to a + b - c. With a = 10, b = 20, c = 12 the estimate is 18, the
// distances are 8, 2 and 6, and b wins. Ties go to a, then b, then c; changing that order would
// make stored pictures decode wrongly.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// What filter `type` predicts for a pixel from its left (a), upper (b) and upper-left (c)
// neighbours.
int Predict(std::uint8_t type, int a, int b, int c) {
    // The sum in type 3 is taken as int, so 200 and 100 average to 150 instead of wrapping. Type
    // 0, no prediction, lands in the default branch.
    switch (type) {
        case 1:
            return a;
        case 2:
            return b;
        case 3:
            return (a + b) / 2;
        case 4:
            return Paeth(a, b, c);
        default:
            return 0;
    }
}

// Row `y` filtered by `type` into `out` (after its filter byte).
void FilterRow(const GreyscalePicture& p, std::uint32_t y, std::uint8_t type,
               std::vector<std::uint8_t>& out) {
    const std::uint8_t* row = p.pixels.data() + std::size_t{y} * p.width;
    // The first row has no row above it; the null pointer makes its upper neighbours count as 0,
    // as the left neighbours of column 0 do.
    const std::uint8_t* up = y > 0 ? row - p.width : nullptr;
    for (std::uint32_t x = 0; x < p.width; ++x) {
        const int a = x > 0 ? row[x - 1] : 0;
        const int b = up ? up[x] : 0;
        const int c = up && x > 0 ? up[x - 1] : 0;
        // The difference wraps modulo 256: pixel 3 with prediction 250 gives -247, stored as 9.
        // The decoder adds 250 again, gets 259 and keeps 3.
        out.push_back(static_cast<std::uint8_t>(row[x] - Predict(type, a, b, c)));
    }
}

float F32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(ReadLe(b, at, 4));
}

}  // namespace

// A version 1 picture body: width, height, raw pixels.
namespace {

// A picture body's width and height (its first 8 of at least `header` bytes), checked.
std::string ReadPictureSides(std::span<const std::uint8_t> body, std::size_t header,
                             GreyscalePicture& picture) {
    if (body.size() < header) {
        return "picture record is too short";
    }
    // The sides are stored before they are checked, so after a refusal the picture may hold sides
    // that do not fit its pixels.
    picture.width = ReadLe(body, 0, 4);
    picture.height = ReadLe(body, 4, 4);
    constexpr std::uint32_t kMax = DeviceDatabaseLimits::kMaxPictureSide;
    if (picture.width == 0 || picture.height == 0 || picture.width > kMax ||
        picture.height > kMax) {
        return "picture must be 1 to " + std::to_string(kMax) + " pixels a side";
    }
    return "";
}

}  // namespace

std::string DecodePicture(std::span<const std::uint8_t> body, GreyscalePicture& picture) {
    if (auto e = ReadPictureSides(body, 8, picture); !e.empty()) {
        return e;
    }
    // The subtraction cannot wrap, because ReadPictureSides has already refused bodies under 8
    // bytes.
    if (body.size() - 8 != std::size_t{picture.width} * picture.height) {
        return "picture length does not match its width and height";
    }
    picture.pixels.assign(body.begin() + 8, body.end());
    return "";
}

namespace {

// A features body: count, descriptor bytes, `point_bytes` bytes a point (each read by
// `read_point` from the body at its offset), descriptors.
template <typename ReadPoint>
std::string DecodeFeatureBody(std::span<const std::uint8_t> body, std::uint32_t point_bytes,
                              TargetFeatures& features, ReadPoint read_point) {
    if (body.size() < 8) {
        return "features record is too short";
    }
    const std::uint32_t count = ReadLe(body, 0, 4);
    features.descriptor_bytes = ReadLe(body, 4, 4);
    // A count of 0 passes, and the body is then just its 8 header bytes; a descriptor size of 0 is
    // refused even so.
    if (count > TargetFeatures::kMaxPoints || features.descriptor_bytes == 0 ||
        features.descriptor_bytes > TargetFeatures::kMaxDescriptorBytes) {
        return "features record has impossible counts";
    }
    // Both factors are bounded, so the product cannot overflow.
    const std::size_t per_point = point_bytes + features.descriptor_bytes;
    // Two plain points with 32-byte descriptors need 2 * (24 + 32) = 112 bytes after the header,
    // so 120 in all. This equality keeps the reads below inside the body and ties the resize to
    // bytes that are really there.
    if (body.size() - 8 != std::size_t{count} * per_point) {
        return "features record length does not match its point count";
    }
    features.points.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        features.points[i] = read_point(8 + std::size_t{i} * point_bytes);
    // Descriptors follow as one block after the last point: with two 24-byte points they start at
    // 8 + 48 = 56.
    const auto descriptors = body.subspan(8 + std::size_t{count} * point_bytes);
    features.descriptors.assign(descriptors.begin(), descriptors.end());
    return "";
}

}  // namespace

std::string DecodeFeatures(std::span<const std::uint8_t> body, TargetFeatures& features) {
    return DecodeFeatureBody(body, kPlainFeaturePointBytes, features, [&](std::size_t at) {
        return FeaturePoint{
            F32(body, at),      F32(body, at + 4),
            F32(body, at + 8),  F32(body, at + 12),
            F32(body, at + 16), static_cast<std::int32_t>(ReadLe(body, at + 20, 4))};
    });
}

std::vector<std::uint8_t> EncodeDeflatedPicture(const GreyscalePicture& picture) {
    // Each row takes the filter whose output is smallest as signed bytes, as PNG encoders do.
    std::vector<std::uint8_t> rows;
    rows.reserve(std::size_t{picture.height} * (picture.width + 1));
    std::vector<std::uint8_t> best;
    std::vector<std::uint8_t> trial;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // -1 means no filter tried yet, so type 0 is taken first; the strict comparison below then
        // keeps the lowest type on a tie.
        long best_cost = -1;
        std::uint8_t best_type = 0;
        for (std::uint8_t type = 0; type <= 4; ++type) {
            trial.clear();
            FilterRow(picture, y, type, trial);
            long cost = 0;
            // Read as a signed byte, 255 is -1 and costs 1, so small steps down count as little as
            // small steps up.
            for (const std::uint8_t v : trial)
                cost += std::abs(static_cast<int>(static_cast<std::int8_t>(v)));
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best_type = type;
                // The swap keeps the winner without a copy; the loser's buffer is cleared and
                // reused in the next turn.
                best.swap(trial);
            }
        }
        rows.push_back(best_type);
        rows.insert(rows.end(), best.begin(), best.end());
    }
    // packed_size goes in as the worst-case capacity and comes back as the length used, which is
    // why only that part is appended to the body.
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9);
    std::vector<std::uint8_t> body;
    PutLe(body, picture.width, 4);
    PutLe(body, picture.height, 4);
    PutLe(body, kRowFilters, 4);
    body.insert(body.end(), packed.begin(),
                packed.begin() + static_cast<std::ptrdiff_t>(packed_size));
    return body;
}

std::string DecodeDeflatedPicture(std::span<const std::uint8_t> body, GreyscalePicture& picture) {
    if (auto e = ReadPictureSides(body, 12, picture); !e.empty())
        return e;
    if (ReadLe(body, 8, 4) != kRowFilters)
        return "picture uses unknown filter method " + std::to_string(ReadLe(body, 8, 4));
    // Both sides are bounded, so this is at most 4097 * 4096 bytes.
    std::vector<std::uint8_t> rows(std::size_t{picture.height} * (picture.width + 1));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return "picture cannot be inflated";
    const auto stream_bytes = body.subspan(12);
    stream.next_in = const_cast<Bytef*>(stream_bytes.data());
    stream.avail_in = static_cast<uInt>(stream_bytes.size());
    stream.next_out = rows.data();
    stream.avail_out = static_cast<uInt>(rows.size());
    const int result = inflate(&stream, Z_FINISH);
    // Only a stream that ends with both buffers used up is accepted. A 4 by 2 picture has a
    // 10-byte buffer: a stream ending after 8 bytes leaves output room and is short, while one
    // with an 11th byte stops with Z_BUF_ERROR and a full buffer. Input left over after the end
    // also counts as too long.
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    const bool long_stream = result == Z_BUF_ERROR && stream.avail_out == 0;
    // Released before the results are judged, so each return below leaves no zlib state behind.
    inflateEnd(&stream);
    if (long_stream || (result == Z_STREAM_END && stream.avail_in != 0))
        return "picture data is longer than its width and height";
    if (result == Z_STREAM_END && stream.avail_out != 0)
        return "picture data is shorter than its width and height";
    if (!whole)
        return "picture data is damaged";
    picture.pixels.resize(std::size_t{picture.width} * picture.height);
    // Rows must be restored top to bottom and pixels left to right, because predictions use
    // neighbours already decoded into `picture`, not the filtered bytes.
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = rows.data() + std::size_t{y} * (picture.width + 1);
        const std::uint8_t type = in[0];
        // Predict treats an unknown type as "no prediction", so without this test such a row would
        // decode to wrong pixels unnoticed.
        if (type > 4)
            return "picture row " + std::to_string(y + 1) + " has unknown filter " +
                   std::to_string(type);
        std::uint8_t* row = picture.pixels.data() + std::size_t{y} * picture.width;
        const std::uint8_t* up = y > 0 ? row - picture.width : nullptr;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const int a = x > 0 ? row[x - 1] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x > 0 ? up[x - 1] : 0;
            row[x] = static_cast<std::uint8_t>(in[1 + x] + Predict(type, a, b, c));
        }
    }
    return "";
}

std::vector<std::uint8_t> EncodeCompactFeatures(const TargetFeatures& features) {
    std::vector<std::uint8_t> body;
    PutLe(body, features.points.size(), 4);
    PutLe(body, features.descriptor_bytes, 4);
    for (const FeaturePoint& p : features.points) {
        for (const float value : {p.x, p.y, p.size, p.angle})
            PutLe(body, std::bit_cast<std::uint32_t>(value), 4);
        // Keeps sign, exponent and the top 7 mantissa bits: 1.0 (0x3F800000) is stored as 0x3F80
        // and comes back exactly, while 0.1 comes back as about 0.0996.
        PutLe(body, std::bit_cast<std::uint32_t>(p.response) >> 16, 2);
        // Octaves outside a byte are pinned, not wrapped: -1 is stored as 0 and 300 as 255, so
        // those do not survive a round trip.
        PutLe(body, static_cast<std::uint8_t>(std::clamp(p.octave, 0, 255)), 1);
        PutLe(body, 0, 1);
    }
    body.insert(body.end(), features.descriptors.begin(), features.descriptors.end());
    return body;
}

std::string DecodeCompactFeatures(std::span<const std::uint8_t> body, TargetFeatures& features) {
    // Only the point size and the point reader differ from DecodeFeatures. Shifting the 16
    // response bits back up fills the lost low half with zeros; the reserved byte at offset 19 is
    // not read.
    return DecodeFeatureBody(body, kCompactFeaturePointBytes, features, [&](std::size_t at) {
        return FeaturePoint{F32(body, at),
                            F32(body, at + 4),
                            F32(body, at + 8),
                            F32(body, at + 12),
                            std::bit_cast<float>(ReadLe(body, at + 16, 2) << 16),
                            static_cast<std::int32_t>(body[at + 18])};
    });
}

}  // namespace devdb

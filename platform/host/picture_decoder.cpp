/*
 * Checks a downloaded picture in steps of rising cost and decodes it only when each has passed.
 * DecodePicture looks at the byte count, the signature, for a PNG the chunk lengths, and then the
 * dimensions in the header, before stb_image allocates any pixels. Each refusal returns at once
 * with its reason and an empty picture.
 */
#include "platform/host/picture_decoder.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <climits>

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool StartsWith(std::span<const std::byte> bytes, const std::array<std::uint8_t, N>& signature) {
    return bytes.size() >= N && std::equal(signature.begin(), signature.end(), bytes.begin(),
                                           [](std::uint8_t want, std::byte have) {
                                               return want == static_cast<std::uint8_t>(have);
                                           });
}

std::uint32_t BigEndian32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The first byte ends up highest: 00 00 01 02 gives 258. The caller makes sure that four bytes
    // follow `at`.
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Every chunk of a PNG lies within the bytes, up to its end chunk. The decoder sizes its
// buffers from the lengths the chunks claim, so a damaged length would have it allocate
// gigabytes for a picture of a few hundred bytes.
bool PngChunksFit(std::span<const std::byte> bytes) {
    constexpr std::size_t kChunkOverhead = 12;  // length, type, checksum
    std::size_t at = kPngSignature.size();
    // `at` starts behind a signature the caller has matched and moves only by lengths checked to
    // fit, so this subtraction cannot wrap.
    while (bytes.size() - at >= kChunkOverhead) {
        const std::size_t length = BigEndian32(bytes, at);
        // Compared with what remains rather than added to `at`, so a huge claim cannot overflow. A
        // chunk of 13 bytes at offset 8 fits when 33 bytes are there, and the next starts at 33.
        if (length > bytes.size() - at - kChunkOverhead)
            return false;
        const auto type = bytes.subspan(at + 4, 4);
        at += kChunkOverhead + length;
        if (std::equal(type.begin(), type.end(), std::as_bytes(std::span("IEND", 4)).begin()))
            return true;
    }
    // The bytes ran out before an end chunk, so the file was cut short.
    return false;
}

DecodedPicture Refused(std::string why) {
    return DecodedPicture{{}, std::move(why)};
}

const stbi_uc* AsStb(std::span<const std::byte> bytes) {
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}

}  // namespace

DecodedPicture DecodePicture(std::span<const std::byte> bytes, const PictureLimits& limits) {
    if (bytes.size() > limits.max_bytes) {
        return Refused("picture too large: " + std::to_string(bytes.size()) + " bytes (at most " +
                       std::to_string(limits.max_bytes) + ")");
    }
    // stb_image takes the length as an int, and `max_bytes` may be set above what an int holds.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return Refused("picture too large");
    if (!StartsWith(bytes, kPngSignature) && !StartsWith(bytes, kJpegSignature))
        return Refused("not a PNG or JPEG picture");
    if (StartsWith(bytes, kPngSignature) && !PngChunksFit(bytes))
        return Refused("unreadable picture: damaged or cut PNG chunks");
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Reads only the header, so oversized dimensions are refused before memory is taken for them.
    if (!stbi_info_from_memory(AsStb(bytes), size, &width, &height, &channels))
        return Refused(std::string("unreadable picture: ") + stbi_failure_reason());
    if (width <= 0 || height <= 0 || width > limits.max_width || height > limits.max_height) {
        return Refused("picture too large: " + std::to_string(width) + "x" +
                       std::to_string(height) + " (at most " + std::to_string(limits.max_width) +
                       "x" + std::to_string(limits.max_height) + ")");
    }
    // The 4 asks for RGBA whatever the file holds, while `channels` receives the file's own count.
    // The copy below therefore multiplies by 4: 2048x1024 gives 8388608 bytes.
    stbi_uc* pixels = stbi_load_from_memory(AsStb(bytes), size, &width, &height, &channels, 4);
    if (!pixels)
        return Refused(std::string("unreadable picture: ") + stbi_failure_reason());
    DecodedPicture decoded;
    decoded.picture.width = width;
    decoded.picture.height = height;
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    decoded.picture.rgba.assign(pixels, pixels + count);
    stbi_image_free(pixels);
    return decoded;
}

}  // namespace platform

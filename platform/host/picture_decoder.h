#pragma once
// Turns the bytes of a downloaded picture into pixels, within bounds: only PNG and JPEG are
// taken (told by their signatures, whatever the server calls them), and a picture wider,
// taller or bigger in bytes than the limits is refused before it is decoded, as is a PNG whose
// chunks claim more bytes than it holds (the decoder would size its buffers from those
// claims). Errors are values: one readable reason, fit for a log line.
//
// Not for: pictures inside 3D bundles (content3d reads those itself).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct PictureLimits {
    int max_width = 2048;
    int max_height = 2048;
    std::size_t max_bytes = 4 * 1024 * 1024;
};

// Decoded pixels, four bytes (red, green, blue, alpha) per pixel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba{};
};

struct DecodedPicture {
    Picture picture{};
    std::string error{};  // "" when decoded
    bool Ok() const { return error.empty(); }
};

DecodedPicture DecodePicture(std::span<const std::byte> bytes, const PictureLimits& limits);

}  // namespace platform

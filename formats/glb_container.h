#pragma once
// The binary container of a bundle file (.glb): a 12-byte header ("glTF", version 2, total
// length) followed by chunks, the first holding the JSON description and the optional second
// one the binary payload. SplitGlb checks the container and only the container; what the JSON
// says is checked by the bundle reader. JoinGlb writes a container with every chunk padded to
// four bytes (JSON with spaces, the payload with zeros).
//
// Not for: reading the JSON itself. The spans SplitGlb returns point into the given bytes.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/read_result.h"

namespace content3d {

struct GlbChunks {
    std::span<const std::uint8_t> json;
    std::span<const std::uint8_t> bin;  // empty when the file has no payload chunk
};

ReadResult<GlbChunks> SplitGlb(std::span<const std::uint8_t> file);

std::vector<std::uint8_t> JoinGlb(std::string_view json, std::span<const std::uint8_t> bin);

}  // namespace content3d

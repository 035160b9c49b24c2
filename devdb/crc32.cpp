/*
 * Computes the checksum with zlib's crc32_z, seeded by its null-buffer call.
 */
#include "devdb/crc32.h"

#include <zlib.h>

namespace devdb {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    const uLong crc = crc32_z(crc32_z(0L, Z_NULL, 0), bytes.data(), bytes.size());
    return static_cast<std::uint32_t>(crc);
}

}  // namespace devdb

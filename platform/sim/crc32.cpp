/*
 * Computes the standard reflected CRC-32 one byte at a time, using a table built at compile time.
 */
#include "platform/sim/crc32.h"

#include <array>

namespace platform::sim {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // Shifts out the low bit, folding in the polynomial when that bit was 1.
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c = kTable[(c ^ b) & 0xFFu] ^ (c >> 8);
    }
    // Undoes the all-ones start, so empty input gives 0.
    return c ^ 0xFFFFFFFFu;
}

}  // namespace platform::sim

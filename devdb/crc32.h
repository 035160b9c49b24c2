#pragma once
// CRC-32 as used by zlib, PNG and Ethernet (reflected polynomial 0xEDB88320, initial value and
// final xor 0xFFFFFFFF): the checksum that guards device database DAT files against damage in
// transit, computed by zlib. Not a defence against deliberate tampering.

#include <cstdint>
#include <span>

namespace devdb {

// Crc32 of "123456789" is 0xCBF43926.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace devdb

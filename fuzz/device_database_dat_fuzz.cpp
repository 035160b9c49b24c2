// libFuzzer target: the device database's DAT reader. Any input must be read or refused with an
// error, never crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <span>

#include "devdb/device_database_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)devdb::DecodeDeviceDatabaseDat(std::span<const std::uint8_t>(data, size));
    return 0;
}

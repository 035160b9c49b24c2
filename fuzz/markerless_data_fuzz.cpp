// libFuzzer target: the markerless catalogue reader. Any input must be read or refused with an
// error, never crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ReadMarkerlessData(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

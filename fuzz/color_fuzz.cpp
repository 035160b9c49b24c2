// libFuzzer target: StringEx::ToColor, the theme colour parser. Any input must be read or refused
// with an error, never crash, read out of bounds or run away with memory. Built by the "fuzz"
// preset; see fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "menus/string_ex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)StringEx::ToColor(std::string_view(reinterpret_cast<const char*>(data), size), 1.3f);
    } catch (const ColorParseError&) {
    }
    return 0;
}

// libFuzzer target: the menu reply reader. Any input must be read or refused with an error, never
// crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menu_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names, links, colors;
    (void)menus::ReadMenuEntries(std::string_view(reinterpret_cast<const char*>(data), size),
                                 "mainMenu", {names, links, colors});
    return 0;
}

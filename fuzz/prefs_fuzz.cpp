// libFuzzer target: the stored preferences file, as Prefs reads it at load. Any input must be
// read or refused with a reason, never crash, read out of bounds or run away with memory.
// Built by the "fuzz" preset; see fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)engine::Prefs::ProblemWithStoredText(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

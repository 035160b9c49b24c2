// libFuzzer target: the settings file reader. Any input must be read or refused with an error,
// never crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)platform::Settings::FromJsonText(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const platform::SettingsError&) {
    }
    return 0;
}

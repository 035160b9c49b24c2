// libFuzzer target: the scenario file reader. Any input must be read or refused with one
// ScenarioError, never crash or read out of bounds. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)app::ParseScenario(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const app::ScenarioError&) {
    }
    return 0;
}

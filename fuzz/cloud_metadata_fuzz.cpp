// libFuzzer target: the cloud metadata split. Any input must be read or refused with an error,
// never crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tracking/cloud_reco_event_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view metadata(reinterpret_cast<const char*>(data), size);
    const auto fields = tracking::SplitMetadata(metadata);
    // The fields joined again are the metadata itself.
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i)
        joined += (i ? "|" : "") + fields[i];
    if (fields.empty() || joined != metadata)
        std::abort();
    return 0;
}

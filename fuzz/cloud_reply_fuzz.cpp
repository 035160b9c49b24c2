// libFuzzer target: the app's reader of a cloud recognition reply. Any body must give a target,
// no target or an error, never crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/cloud_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)platform::ReadCloudReply(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

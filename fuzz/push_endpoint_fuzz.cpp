// libFuzzer target: "push-endpoint.json", read by the push command. Any text must be read or
// refused, never crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/push/push_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)server::ReadPushEndpoint(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

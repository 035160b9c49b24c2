// libFuzzer target: the desktop's push stream, server-sent events cut anywhere by the network.
// The first byte sets the chunk size; every whole event is taken and its message read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/host_push.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    std::string buffer;
    for (std::size_t at = 1; at < size; at += chunk) {
        buffer.append(reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at));
        for (const auto& event : platform::HostPush::TakeEvents(buffer))
            (void)platform::HostPush::ParseEvent(event.data);
    }
    return 0;
}

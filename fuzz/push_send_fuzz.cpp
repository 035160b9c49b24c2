// libFuzzer target: the body of a push send request. Any body must be read into a message or
// refused, never crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/push/push_hub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)server::PushHub::ReadSendBody(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

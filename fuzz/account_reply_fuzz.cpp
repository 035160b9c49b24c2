// libFuzzer target: the account service's reply reader and its expiry date. Any input must be read
// or refused with an error, never crash, read out of bounds or run away with memory. Built by the
// "fuzz" preset; see fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/account_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reply =
        accounts::ReadLoggedReply(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reply) {
        (void)reply->Member("userID");
        (void)reply->Member("sessionID");
        (void)accounts::ReadDaysLeft(*reply, 1.7e9);
    }
    return 0;
}

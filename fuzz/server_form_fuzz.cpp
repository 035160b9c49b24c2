// libFuzzer target: the content server's form and query reader. Any input must be read or refused
// with an error, never crash, read out of bounds or run away with memory. Built by the "fuzz"
// preset; see fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/net/request_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    httplib::Request request;
    httplib::detail::parse_query_text(std::string(reinterpret_cast<const char*>(data), size),
                                      request.params);
    auto values = server::RequestValues::From(request);
    if (values) {
        (void)values->Get("email");
        // As the record store keeps them.
        (void)values->ToJson({"password"})
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return 0;
}

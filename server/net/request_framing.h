#pragma once
// Whether a request head says unambiguously where its body ends. A request that a proxy in
// front of us could read differently from us (a chunked body, two lengths, a length that is
// not a number, a body on a GET or HEAD, which we never read) is refused, as is a body past
// the host's limit (before any of it is read), and the front door
// (server/net/guarded_tls_server.h) closes its connection after the reply, so bytes the
// client sent after it are never taken for a request of their own.
//
//   if (const auto refusal = server::FramingRefusal(request, 64 * 1024))
//       ReplyBadRequest(response, refusal->status, refusal->message);

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace server {

struct Refusal {
    int status = 400;
    std::string message;
};

// Nothing when the head frames its body plainly and within `max_body_bytes`.
std::optional<Refusal> FramingRefusal(const httplib::Request& request,
                                      std::size_t max_body_bytes = 64 * 1024);

// A pre-routing handler that answers FramingRefusal's refusal.
httplib::Server::HandlerWithResponse RefuseAmbiguousFraming(std::size_t max_body_bytes);

}  // namespace server

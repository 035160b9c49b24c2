/*
 * Judges from the headers alone whether a request's body has one plain length within the limit.
 * FramingRefusal returns the status and message of a refusal, or nothing; RefuseAmbiguousFraming
 * turns that into a handler that replies, while GuardedTlsServer uses it to decide whether a
 * connection must end.
 */
#include "server/net/request_framing.h"

#include <algorithm>
#include <cctype>

#include "server/net/request_values.h"

namespace server {

std::optional<Refusal> FramingRefusal(const httplib::Request& request, std::size_t max_body_bytes) {
    if (request.has_header("Transfer-Encoding")) {
        return Refusal{413, "request bodies need a Content-Length of at most " +
                                std::to_string(max_body_bytes) + " bytes"};
    }
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    if (lengths > 1) {
        return Refusal{400, "a request names its Content-Length once"};
    }
    if (lengths == 0) {
        return std::nullopt;
    }
    const std::string length = request.get_header_value("Content-Length");
    // Eighteen digits stay below 2^64, so std::stoull below cannot overflow. Allowing digits only
    // also stops "-1" and "5,5", which it would accept in some form.
    if (length.empty() || length.size() > 18 ||
        !std::all_of(length.begin(), length.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return Refusal{400, "Content-Length is not a number"};
    }
    // "0" and "000" mean no body, so a GET may carry them; "10" does not pass.
    const bool has_body = length.find_first_not_of('0') != std::string::npos;
    if (has_body && (request.method == "GET" || request.method == "HEAD")) {
        return Refusal{400, "a " + request.method + " request has no body"};
    }
    // Refused before a byte of it is read (the library would read and drop it first).
    if (std::stoull(length) > max_body_bytes) {
        return Refusal{413, "request bodies need a Content-Length of at most " +
                                std::to_string(max_body_bytes) + " bytes"};
    }
    return std::nullopt;
}

httplib::Server::HandlerWithResponse RefuseAmbiguousFraming(std::size_t max_body_bytes) {
    return [max_body_bytes](const httplib::Request& request, httplib::Response& response) {
        const auto refusal = FramingRefusal(request, max_body_bytes);
        // Unhandled lets the library carry on with the request.
        if (!refusal)
            return httplib::Server::HandlerResponse::Unhandled;
        response.set_header("Connection", "close");
        ReplyBadRequest(response, refusal->status, refusal->message);
        return httplib::Server::HandlerResponse::Handled;
    };
}

}  // namespace server

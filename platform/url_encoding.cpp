/*
 * Percent-encodes text for URLs in two ways: PercentEncode treats its input as one component and
 * escapes reserved characters too, while EncodeUnsafeUrlBytes takes a whole URL and leaves its
 * structure intact.
 */
#include "platform/url_encoding.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

#include "engine/text.h"

namespace platform {

std::string PercentEncode(std::string_view component) {
    // curl_easy_escape takes a length of 0 to mean strlen, so an empty view must not reach it.
    if (component.empty())
        return {};
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, component.data(), static_cast<int>(component.size())),
        &curl_free);
    if (!escaped)
        throw std::runtime_error("percent-encoding failed: out of memory");
    return std::string(escaped.get());
}

namespace {

bool IsAllowedInUrl(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f)
        return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string EncodeUnsafeUrlBytes(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // A % passes only with two hex digits after it: "%41" stays, "100%" becomes "100%25" and
        // "%zz" becomes "%25zz". Encoding a result again therefore changes nothing.
        const bool escape_start = c == '%' && i + 2 < url.size() &&
                                  engine::HexDigitValue(url[i + 1]) >= 0 &&
                                  engine::HexDigitValue(url[i + 2]) >= 0;
        if (c == '%' ? escape_start : IsAllowedInUrl(c)) {
            out += url[i];
        } else {
            out += '%';
            out += engine::HexDigit(c >> 4, engine::HexCase::Upper);
            out += engine::HexDigit(c, engine::HexCase::Upper);
        }
    }
    return out;
}

}  // namespace platform

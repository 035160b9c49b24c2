/*
 * Two encoders scan their input byte by byte and share no state. PercentEncode escapes delimiters
 * too, so "a&b" gives "a%26b", and a second pass turns "%20" into "%2520". EncodeUnsafeUrlBytes
 * keeps delimiters and whole escapes, so repeating it changes nothing.
 */
#include "platform/url_encoding.h"

#include <string>

#include "engine/text.h"

namespace platform {

// Every byte but the unreserved ones (RFC 3986: letters, digits, "-._~") as %XX, upper-case
// hex: what libcurl's escaping gives, without needing libcurl where there is none (the browser).
std::string PercentEncode(std::string_view component) {
    std::string out;
    out.reserve(component.size());
    for (const char ch : component) {
        // Where char is signed, bytes from 0x80 up would be negative and break the shift below.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += engine::HexDigit(c >> 4, engine::HexCase::Upper);
            // The byte goes in unmasked: this relies on HexDigit using only its low four bits.
            out += engine::HexDigit(c, engine::HexCase::Upper);
        }
    }
    return out;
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
        // The length test comes first so neither look-ahead reads past the end: "50%" becomes
        // "50%25".
        const bool escape_start = c == '%' && i + 2 < url.size() &&
                                  engine::HexDigitValue(url[i + 1]) >= 0 &&
                                  engine::HexDigitValue(url[i + 2]) >= 0;
        // IsAllowedInUrl accepts "%", so it is judged separately; an escape's two digits then pass
        // as ordinary characters.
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

#pragma once
// Percent-encoding of URL query components (RFC 3986 unreserved characters pass unchanged,
// every other byte becomes %XX). Used for values a user typed or a social profile supplied,
// which must reach the server as one query value whatever they hold ("&", spaces, "=").

#include <string>
#include <string_view>

namespace platform {

std::string PercentEncode(std::string_view component);

// Makes a whole URL safe to send: every byte that may not appear in a URL (controls, space,
// non-ASCII, and " < > \ ^ ` { | }) becomes %XX, and so does a "%" that does not start a
// %XX escape. Reserved characters (: / ? # [ ] @ ! $ & ' ( ) * + , ; =) and existing escapes
// stay as they are, so an already valid URL passes unchanged.
std::string EncodeUnsafeUrlBytes(std::string_view url);

}  // namespace platform

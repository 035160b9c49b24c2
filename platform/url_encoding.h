#pragma once
// Percent-encoding of URL query components (RFC 3986 unreserved characters pass unchanged,
// every other byte becomes %XX). Used for values a user typed or a social profile supplied,
// which must reach the server as one query value whatever they hold ("&", spaces, "=").

#include <string>
#include <string_view>

namespace platform {

std::string PercentEncode(std::string_view component);

}  // namespace platform

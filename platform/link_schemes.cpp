/*
 * Compares the lower-cased text before the first colon with a fixed list of schemes.
 */
#include "platform/link_schemes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

bool IsAllowedLinkScheme(std::string_view url) {
    const auto colon = url.find(':');
    // Without a colon there is no scheme, so a relative address is refused.
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    // std::tolower needs a non-negative value, hence unsigned char.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* allowed : {"http", "https", "mailto", "tel", "sms"}) {
        if (scheme == allowed)
            return true;
    }
    return false;
}

}  // namespace platform

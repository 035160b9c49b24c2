/*
 * Puts the scheme check in front of the virtual Show, so a refused link ends here with a log line
 * and a normal return.
 */
#include "platform/browser.h"

#include <string>

#include "engine/log.h"
#include "platform/link_schemes.h"

namespace platform {

void Browser::Open(std::string_view url, const BrowserOptions& options) {
    if (!IsAllowedLinkScheme(url)) {
        engine::LogWarning("Not opening \"" + std::string(url) +
                           "\" in the browser: only web, mail and phone links are opened");
        return;
    }
    Show(url, options);
}

}  // namespace platform

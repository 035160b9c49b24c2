/*
 * Passes the page to the URL opener, then records its title and open state.
 */
#include "platform/host/host_browser.h"

namespace platform {

void HostBrowser::Show(std::string_view url, const BrowserOptions& options) {
    opener_->Open(url);
    title_ = options.page_title;
    open_ = true;
}

}  // namespace platform

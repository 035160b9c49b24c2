#include "platform/host/host_browser.h"

namespace platform {

void HostBrowser::Open(std::string_view url, const BrowserOptions& options) {
    if (!HostUrlOpener::IsAllowedScheme(url)) {
        opener_->Open(url);  // writes why it refuses
        return;
    }
    opener_->Open(url);
    title_ = options.page_title;
    open_ = true;
}

}  // namespace platform

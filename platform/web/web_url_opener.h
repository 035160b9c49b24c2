#pragma once
// Hands a URL to the browser: a web page opens in a new tab (no opener, no referrer: the page
// cannot reach back into the app), a mail, phone or text-message link goes to the phone's own
// app for it through a link the page follows. Only the allowed schemes (platform/
// link_schemes.h) are handed on; anything else is refused with a log line. A browser may
// block a new tab not opened soon after the reader's touch, as it blocks pop-ups.

#include "platform/url_opener.h"

namespace platform {

class WebUrlOpener final : public UrlOpener {
  public:
    void Open(std::string_view url) override;
};

}  // namespace platform

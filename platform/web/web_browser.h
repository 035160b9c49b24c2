#pragma once
// The in-app browser in a page: the link in a frame over the app, under a bar with the page's
// title, its back button (the options' text, else "Back to Lumora") and a button that opens
// the page in a tab of its own (for sites that will not be shown in a frame), in the options'
// colours. The frame may run the page's scripts and forms but never navigate the app away.
// Pressing back (or the browser's own back) closes it, which the controllers notice through
// IsOpen() as on the phone. Browser::Open refuses links of other schemes first. Main thread
// only; one in-app browser a page.

#include <string>

#include "platform/browser.h"

namespace platform {

class WebBrowser final : public Browser {
  public:
    static constexpr const char* kBack = "Back to Lumora";

    WebBrowser();
    ~WebBrowser() override;
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    bool IsOpen() const override { return open_; }
    // The reader pressed back.
    void Closed() { open_ = false; }

  protected:
    void Show(std::string_view url, const BrowserOptions& options) override;

  private:
    bool open_ = false;
};

}  // namespace platform

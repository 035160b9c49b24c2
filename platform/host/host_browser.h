#pragma once
// The in-app browser on a desktop: the page opens in the system's browser (through the URL
// opener, with its scheme allow-list and no shell), and the app's window shows a bar "Back to
// Lumora" until the reader presses it; pressing it (Close) is the browser closing, which the
// controllers notice through IsOpen() as they do on the phone. A refused link (Browser::Open
// checks the scheme) leaves the browser closed, so the controller's close handling runs at once.
//
// Not for: drawing the bar (the window does, from IsOpen() and Title()).

#include <string>

#include "platform/browser.h"
#include "platform/host/host_url_opener.h"

namespace platform {

class HostBrowser final : public Browser {
  public:
    static constexpr const char* kBackBar = "Back to Lumora";

    explicit HostBrowser(HostUrlOpener& opener) : opener_(&opener) {}

    bool IsOpen() const override { return open_; }
    // The reader came back to the app.
    void Close() { open_ = false; }
    const std::string& Title() const { return title_; }

  protected:
    void Show(std::string_view url, const BrowserOptions& options) override;

  private:
    HostUrlOpener* opener_;
    bool open_ = false;
    std::string title_;
};

}  // namespace platform

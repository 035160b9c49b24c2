#pragma once
// The in-app browser of the simulated device: records every page opened; a page stays open
// until the test or scenario closes it ("the reader pressed back").

#include <string>
#include <vector>

#include "platform/browser.h"

namespace platform {

struct SimBrowserPage {
    std::string url{};
    BrowserOptions options{};
};

class SimBrowser final : public Browser {
  public:
    bool IsOpen() const override { return open_; }
    void Close() { open_ = false; }
    const std::vector<SimBrowserPage>& Pages() const { return pages_; }
    // Drops the record so far (a long run's observer keeps what it needs itself).
    void Forget() { pages_.clear(); }

  protected:
    void Show(std::string_view url, const BrowserOptions& options) override {
        pages_.push_back({std::string(url), options});
        open_ = true;
    }

  private:
    std::vector<SimBrowserPage> pages_;
    bool open_ = false;
};

}  // namespace platform

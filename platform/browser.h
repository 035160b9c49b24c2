#pragma once
// The in-app browser: a web view over the app that shows one page with a title bar and a back
// button, until the reader closes it. Controllers open a page and poll IsOpen() each frame to
// notice the close. Defaults of the options are the browser's own.
//
// Open() refuses links whose scheme is not a web, mail or phone one (platform/link_schemes.h)
// with one log line and shows nothing; implementations only show what passed.

#include <string>
#include <string_view>

namespace platform {

struct BrowserOptions {
    std::string page_title{};
    std::string back_button_text{};  // "" = the browser's default
    std::string bar_color{};         // "#RRGGBB", "" = default
    std::string text_color{};        // "#RRGGBB", "" = default
};

class Browser {
  public:
    virtual ~Browser() = default;
    // Shows the page when its scheme is allowed; otherwise one warning line.
    void Open(std::string_view url, const BrowserOptions& options);
    virtual bool IsOpen() const = 0;

  protected:
    virtual void Show(std::string_view url, const BrowserOptions& options) = 0;
};

}  // namespace platform

#pragma once
// Hands a URL to the system (browser, mail client, dialler): "https:", "mailto:", "tel:".
// Fire and forget: the app goes on at once.

#include <string_view>

namespace platform {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void Open(std::string_view url) = 0;
};

}  // namespace platform

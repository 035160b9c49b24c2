#pragma once
// Hands a URL to the desktop's opener program (xdg-open): started directly with the URL as
// its one argument, never through a shell, so nothing in a server-sent link can become a
// command. Only web, mail and phone links (http, https, mailto, tel, sms) are handed over;
// anything else (file:, javascript:, a bare path) is refused with a log line.
// Children are reaped without blocking on later calls and at destruction.

#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/url_opener.h"

namespace platform {

class HostUrlOpener final : public UrlOpener {
  public:
    explicit HostUrlOpener(std::string opener_program = "xdg-open");
    ~HostUrlOpener() override;

    void Open(std::string_view url) override;
    // Blocks until every opener started so far has exited (tests).
    void WaitForChildren();

    static bool IsAllowedScheme(std::string_view url);

  private:
    void ReapFinished();

    std::string program_;
    std::vector<pid_t> children_;
};

}  // namespace platform

#pragma once
// The system URL opener of the simulated device: records what the app asked to open.

#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace platform {

class SimUrlOpener final : public UrlOpener {
  public:
    void Open(std::string_view url) override { opened_.emplace_back(url); }
    const std::vector<std::string>& Opened() const { return opened_; }
    // Drops the record so far (a long run's observer keeps what it needs itself).
    void Forget() { opened_.clear(); }

  private:
    std::vector<std::string> opened_;
};

}  // namespace platform

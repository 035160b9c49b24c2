#pragma once
// Short sound effects by name ("StartScan").

#include <string_view>

namespace platform {

class Audio {
  public:
    virtual ~Audio() = default;
    virtual void Play(std::string_view clip) = 0;
    virtual void Stop() = 0;
};

}  // namespace platform

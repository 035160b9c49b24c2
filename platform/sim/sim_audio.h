#pragma once
// Sound of the simulated device: records the clips played.

#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform {

class SimAudio final : public Audio {
  public:
    void Play(std::string_view clip) override { played_.emplace_back(clip); }
    void Stop() override { ++stops_; }
    const std::vector<std::string>& Played() const { return played_; }
    int Stops() const { return stops_; }

  private:
    std::vector<std::string> played_;
    int stops_ = 0;
};

}  // namespace platform

#pragma once
// Sound of the simulated device: records the clips played and their volumes; the video's
// sound is dropped.

#include <string>
#include <vector>

#include "platform/audio.h"

namespace platform {

class SimAudio final : public Audio {
  public:
    void Play(std::string_view clip, float volume) override {
        played_.emplace_back(clip);
        volumes_.push_back(volume);
    }
    void Stop() override { ++stops_; }
    const std::vector<std::string>& Played() const { return played_; }
    const std::vector<float>& Volumes() const { return volumes_; }
    int Stops() const { return stops_; }

  private:
    std::vector<std::string> played_;
    std::vector<float> volumes_;
    int stops_ = 0;
};

}  // namespace platform

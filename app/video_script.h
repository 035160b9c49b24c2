#pragma once
// What the simulated video player does with each URL the app loads, as a scenario scripted
// it: {"video": {"url", "ready_after", "ends_after"}} and {"never_loads": URL}. After every
// frame the runner calls Tick(now): a Load seen in the player's call record starts the
// script's clock; ready (and the first frame) is raised `ready_after` seconds later, the end
// `ends_after` seconds after the first frame while the video plays. A URL with no script
// gets ready after kDefaultReadyAfter and never ends; a never-loading URL raises nothing.
//
// Not for: the player's calls themselves (the sim records them; the transcript shows them).

#include <map>
#include <optional>
#include <string>

#include "platform/sim/sim_video_player.h"

namespace app {

class VideoScript {
  public:
    static constexpr double kDefaultReadyAfter = 0.5;

    explicit VideoScript(platform::SimVideoPlayer& player) : player_(player) {}

    void Script(std::string url, double ready_after, std::optional<double> ends_after);
    void NeverLoads(std::string url);
    // Raises what is due at `now` (virtual seconds).
    void Tick(double now);

  private:
    struct Plan {
        double ready_after = kDefaultReadyAfter;
        std::optional<double> ends_after{};
        bool never_loads = false;
    };
    struct Playing {
        std::string url{};
        Plan plan{};
        double loaded_at = 0.0;
        std::optional<double> first_frame_at{};
        bool ended = false;
    };

    void ReadNewCalls(double now);

    platform::SimVideoPlayer& player_;
    std::map<std::string, Plan> plans_;
    std::optional<Playing> current_;
    size_t calls_seen_ = 0;
};

}  // namespace app

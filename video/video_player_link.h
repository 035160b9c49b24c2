#pragma once
// One video controller's hold on the phone's video texture player. The flat and the cylinder
// controller share the one player, so each hears the player's events only while the video
// in the player is the one it loaded last (`holds`); the other's video raises nothing here.
// It also keeps the controller's end action: the loop flag and what the end of the video
// does follow the video being played, so an action set for an earlier video never lingers.
//
// Made in the controller's Awake (Connect) and dropped in its OnDestroy (Disconnect). The
// player outlives scenes, a controller does not: its end stops and unloads the video it
// loaded, so nothing plays on (sound included) for a scene that is gone.

#include <functional>
#include <string>

#include "platform/video_player.h"

namespace video {

class VideoPlayerLink {
  public:
    struct Handlers {
        std::function<bool()> holds;  // the player's video is this controller's
        std::function<void()> on_ready;
        std::function<void()> on_first_frame;
    };

    // Listens to the player's ready and first-frame events for `owner` ("VideoPlayManager").
    void Connect(platform::VideoPlayer& player, std::string owner, Handlers handlers);
    // Stops listening; a video of this controller still in the player is stopped and unloaded.
    void Disconnect();

    // is_loop exactly 1: the player loops and its end does nothing; any other value: no loop,
    // and the end runs `on_end_of_single_play`.
    void SetEndAction(int is_loop, std::function<void()> on_end_of_single_play);

  private:
    // Runs `step` inside the failure boundary when the player's video is this controller's.
    std::function<void()> Guard(std::string member, std::function<void()> step) const;

    platform::VideoPlayer* player_ = nullptr;
    std::string owner_;
    std::function<bool()> holds_;
    int ready_id_ = 0;
    int first_frame_id_ = 0;
    int end_id_ = 0;
};

}  // namespace video

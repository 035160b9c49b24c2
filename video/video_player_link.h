#pragma once
// One video controller's hold on the phone's video texture player. The flat and the cylinder
// controller share the one player, so each hears the player's events only while the video
// in the player is the one it loaded last (`held_url`, the controller's own record of it); the
// other's video raises nothing here.
// It also keeps the controller's end action: the loop flag and what the end of the video
// does follow the video being played, so an action set for an earlier video never lingers.
//
// Made in the controller's Awake (Connect); its listeners end with it or at Disconnect. The
// player outlives scenes, a controller does not: its end stops and unloads the video it
// loaded, so nothing plays on (sound included) for a scene that is gone.

#include <functional>
#include <string>

#include "engine/subscription.h"
#include "platform/video_player.h"

namespace video {

class VideoPlayerLink {
  public:
    struct Handlers {
        const std::string* held_url = nullptr;  // the URL the controller loaded last ("" none)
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
    // Whether the player's video is the one the controller loaded last.
    bool Holds() const;
    // Runs `step` when the player's video is this controller's.
    std::function<void()> WhenHeld(std::function<void()> step) const;

    platform::VideoPlayer* player_ = nullptr;
    std::string owner_;
    const std::string* held_url_ = nullptr;
    engine::Subscription ready_;
    engine::Subscription first_frame_;
    engine::Subscription end_;
};

}  // namespace video

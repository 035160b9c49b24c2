#pragma once
// What the flat and the cylinder video controller do when they wake, written once: the
// controller becomes its class's Instance, and its link to the shared player hears the ready
// and first-frame events of the video it loaded last (its `lastVideoUrl`, see
// video/video_player_link.h). What differs between the two is only which of their own steps
// those events run.
//
// Not for: anything after Awake (each controller disconnects its link in its own OnDestroy).

#include <string>

#include "engine/ref.h"
#include "platform/video_player.h"
#include "video/video_player_link.h"

namespace video {

// The controller's own steps for the player's events (its private OnLoad and OnFirstFrame).
template <class Controller>
struct ControllerSteps {
    void (Controller::*on_ready)();
    void (Controller::*on_first_frame)();
};

// `owner` names the controller in the link's log lines ("VideoPlayManager").
template <class Controller>
void AwakeVideoController(Controller& controller, engine::Ref<Controller>& instance,
                          VideoPlayerLink& link, platform::VideoPlayer& player, std::string owner,
                          ControllerSteps<Controller> steps) {
    instance = controller;
    link.Connect(
        player, std::move(owner),
        {.held_url = &controller.lastVideoUrl,
         .on_ready = [&controller, steps] { (controller.*steps.on_ready)(); },
         .on_first_frame = [&controller, steps] { (controller.*steps.on_first_frame)(); }});
}

}  // namespace video

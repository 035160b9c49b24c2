/*
 * Registers one controller's handlers on the shared player and removes them by the ids that Add
 * returned. Guard checks holds_ at the moment of each event, not at registration. A null player_
 * means not connected, and Disconnect and SetEndAction then do nothing.
 */
#include "video/video_player_link.h"

#include <utility>

#include "engine/failure_boundary.h"

namespace video {

void VideoPlayerLink::Connect(platform::VideoPlayer& player, std::string owner, Handlers handlers) {
    Disconnect();
    player_ = &player;
    owner_ = std::move(owner);
    holds_ = std::move(handlers.holds);
    ready_id_ = player.Ready().Add(Guard("OnLoad", std::move(handlers.on_ready)));
    first_frame_id_ =
        player.FirstFrame().Add(Guard("OnFirstFrame", std::move(handlers.on_first_frame)));
}

void VideoPlayerLink::Disconnect() {
    if (!player_)
        return;
    // Checked first so that a video loaded by the other controller keeps playing.
    if (holds_ && holds_()) {
        player_->Stop();
        player_->Unload();
    }
    player_->Ready().Remove(ready_id_);
    player_->FirstFrame().Remove(first_frame_id_);
    player_->Ended().Remove(end_id_);
    player_ = nullptr;
}

void VideoPlayerLink::SetEndAction(int is_loop, std::function<void()> on_end_of_single_play) {
    if (!player_)
        return;
    // Without this removal the previous video's end action would run as well.
    player_->Ended().Remove(end_id_);
    const bool loops = is_loop == 1;
    player_->SetLoop(loops ? platform::LoopMode::Loop : platform::LoopMode::Once);
    if (loops) {
        end_id_ = player_->Ended().Add([] {});  // Nothing: a looping video just goes on
    } else {
        end_id_ = player_->Ended().Add(Guard("BtnUnload", std::move(on_end_of_single_play)));
    }
}

std::function<void()> VideoPlayerLink::Guard(std::string member, std::function<void()> step) const {
    // The closure keeps a raw this, so the link must disconnect before it is destroyed.
    return [this, member = std::move(member), step = std::move(step)] {
        engine::Guarded(owner_, member, [&] {
            if (holds_ && holds_())
                step();
        });
    };
}

}  // namespace video

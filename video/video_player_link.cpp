#include "video/video_player_link.h"

#include <utility>

namespace video {

void VideoPlayerLink::Connect(platform::VideoPlayer& player, std::string owner, Handlers handlers) {
    Disconnect();
    player_ = &player;
    owner_ = std::move(owner);
    held_url_ = handlers.held_url;
    ready_ = player.Ready().Add(owner_ + ".OnLoad", WhenHeld(std::move(handlers.on_ready)));
    first_frame_ = player.FirstFrame().Add(owner_ + ".OnFirstFrame",
                                           WhenHeld(std::move(handlers.on_first_frame)));
}

void VideoPlayerLink::Disconnect() {
    if (!player_)
        return;
    if (Holds()) {
        player_->Stop();
        player_->Unload();
    }
    ready_.Reset();
    first_frame_.Reset();
    end_.Reset();
    player_ = nullptr;
}

void VideoPlayerLink::SetEndAction(int is_loop, std::function<void()> on_end_of_single_play) {
    if (!player_)
        return;
    end_.Reset();
    const bool loops = is_loop == 1;
    player_->SetLoop(loops ? platform::LoopMode::Loop : platform::LoopMode::Once);
    if (loops) {
        end_ = player_->Ended().Add([] {});  // Nothing: a looping video just goes on
    } else {
        end_ =
            player_->Ended().Add(owner_ + ".BtnUnload", WhenHeld(std::move(on_end_of_single_play)));
    }
}

std::function<void()> VideoPlayerLink::WhenHeld(std::function<void()> step) const {
    return [this, step = std::move(step)] {
        if (Holds())
            step();
    };
}

bool VideoPlayerLink::Holds() const {
    return player_ && held_url_ && !held_url_->empty() && player_->Url() == *held_url_;
}

}  // namespace video

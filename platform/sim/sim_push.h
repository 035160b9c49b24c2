#pragma once
// Push messaging of the simulated device: the test or scenario raises token and message
// events; they reach the app on the next Pump (the next frame), like the real service's.

#include <functional>
#include <vector>

#include "engine/services.h"
#include "platform/push_messaging.h"

namespace platform {

class SimPush final : public PushMessaging, public engine::Pumpable {
  public:
    void SendToken(std::string token, std::string sender = "sim") {
        queued_.push_back([this, token = std::move(token), sender = std::move(sender)] {
            token_received_.Raise(sender, token);
        });
    }
    void SendMessage(PushMessage message) {
        queued_.push_back(
            [this, message = std::move(message)] { message_received_.Raise(message); });
    }
    void Pump() override {
        auto due = std::move(queued_);
        queued_.clear();
        for (auto& raise : due)
            raise();
    }

  private:
    std::vector<std::function<void()>> queued_;
};

}  // namespace platform

#pragma once
// Push messaging of the simulated device: the test or scenario raises token and message
// events; they reach the app on the next Pump (the next frame), like the real service's. A
// token handed over before the app listens for tokens waits for the first listener, as the
// real service gives the token to the app once it registers.

#include <functional>
#include <vector>

#include "engine/services.h"
#include "platform/push_messaging.h"

namespace platform {

class SimPush final : public PushMessaging, public engine::Pumpable {
  public:
    void SendToken(std::string token, std::string sender = "sim") {
        queued_.push_back({true, [this, token = std::move(token), sender = std::move(sender)] {
                               token_received_.Raise(sender, token);
                           }});
    }
    void SendMessage(PushMessage message) {
        queued_.push_back(
            {false, [this, message = std::move(message)] { message_received_.Raise(message); }});
    }
    void Pump() override {
        auto due = std::move(queued_);
        queued_.clear();
        for (auto& event : due) {
            if (event.is_token && token_received_.Count() == 0)
                queued_.push_back(std::move(event));
            else
                event.raise();
        }
    }

  private:
    struct Event {
        bool is_token = false;
        std::function<void()> raise;
    };
    std::vector<Event> queued_;
};

}  // namespace platform

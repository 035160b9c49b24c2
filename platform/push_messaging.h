#pragma once
// Push messaging: the device token the server addresses this device by, and messages that
// arrive while the app runs. Raised on the main thread. Messages opened from the system's
// notification area arrive instead as launch extras (platform/device.h).

#include <optional>
#include <string>

#include "platform/signal.h"
#include "platform/web_request.h"

namespace platform {

struct PushNotificationPart {
    std::string title{};
    std::string body{};
};

struct PushMessage {
    std::string sender{};
    std::optional<PushNotificationPart> notification{};
    NameValues data{};  // in the order the message carries them
};

class PushMessaging {
  public:
    virtual ~PushMessaging() = default;
    // (sender, token)
    Signal<const std::string&, const std::string&>& TokenReceived() { return token_received_; }
    Signal<const PushMessage&>& MessageReceived() { return message_received_; }

  protected:
    Signal<const std::string&, const std::string&> token_received_{"PushMessaging.TokenReceived"};
    Signal<const PushMessage&> message_received_{"PushMessaging.MessageReceived"};
};

}  // namespace platform

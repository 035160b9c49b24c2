#pragma once
// Connects the app to push messaging: registers the device's push token with the content
// server, and turns a message that arrives while the app runs into the in-app pop-up with its
// title and body. A message is shown at most once: its "datetime" is remembered in
// Constant::PN_DATETIME, which the launch path (SceneController) shares.
//
// Touches: the push service's events (subscribed before the first frame, dropped when
// destroyed), Constant::PN_TITLE/PN_BODY/PN_DATETIME, its pop-up and the web client. The push
// token is registered as a secret, so no log line or transcript shows it in the clear.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/subscription.h"
#include "engine/ui/text.h"
#include "platform/push_messaging.h"

class NotificationHandler : public engine::Component {
  public:
    engine::Ref<engine::GameObject> NotificationPopup;
    engine::Ref<engine::ui::Text> NotificationTitle;
    engine::Ref<engine::ui::Text> NotificationBody;

    void OnTokenReceived(const std::string& sender, const std::string& token);
    void OnMessageReceived(const platform::PushMessage& message);
    // GET set-device-token.php; the reply is only logged.
    engine::Routine RegisterToken(std::string device_token);

  protected:
    void Start() override;

  private:
    void ShowNotification();

    engine::Subscription token_subscription_;
    engine::Subscription message_subscription_;
};

/*
 * Handles two push events, both subscribed in Start. A token is sent to the content server by a
 * coroutine. A message has its title and body stored in Constant, and a new "datetime" among its
 * data then opens the pop-up, which reads its texts back from there.
 */
#include "notifications/notification_handler.h"

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "platform/device.h"
#include "platform/web.h"

void NotificationHandler::Start() {
    auto& push = Service<platform::PushMessaging>();
    // The handlers capture this reference rather than a bare this, and test it at each event, so
    // nothing is called on a component that is gone.
    const engine::Ref<NotificationHandler> self(*this);
    token_subscription_ =
        push.TokenReceived().Add("NotificationHandler.OnTokenReceived",
                                 [self](const std::string& sender, const std::string& token) {
                                     if (self)
                                         self->OnTokenReceived(sender, token);
                                 });
    message_subscription_ = push.MessageReceived().Add("NotificationHandler.OnMessageReceived",
                                                       [self](const platform::PushMessage& m) {
                                                           if (self)
                                                               self->OnMessageReceived(m);
                                                       });
}

void NotificationHandler::OnTokenReceived(const std::string& /*sender*/, const std::string& token) {
    // Must stay ahead of the log line below, which contains the token: registering it first is
    // what keeps it out of the log in the clear.
    engine::RegisterSecret(token);
    engine::Log("Received Registration Token:" + token);
    StartCoroutine(RegisterToken(token));
}

// The token is taken by value because the coroutine outlives the event call that supplied it by
// reference.
engine::Routine NotificationHandler::RegisterToken(std::string device_token) {
    const auto& device = Service<platform::Device>();
    auto url = core::Query(core::ApiUrl("set-device-token.php"))
                   .Add("device_uid", device.UniqueId())
                   .Add("device_token", device_token)
                   .Add("device_os", core::OsName(device.IsAndroid()))
                   .Add("t", core::RandomT())
                   .Take();
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    // A failed registration ends here without a retry; the next token event starts a new one.
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
}

void NotificationHandler::OnMessageReceived(const platform::PushMessage& message) {
    engine::Log("Received a new message from:" + message.sender);
    // Title and body are stored before the data loop, because ShowNotification, called from inside
    // it, reads them from Constant.
    if (message.notification) {
        engine::Log("title: " + message.notification->title);
        engine::Log("body: " + message.notification->body);
        Constant::PN_TITLE = message.notification->title;
        Constant::PN_BODY = message.notification->body;
    }
    for (const auto& [key, value] : message.data) {
        engine::Log("NOTIFICATION ORDERS: " + key + ": " + value);
        // Only a "datetime" that differs from the remembered one opens the pop-up, so the same
        // message delivered twice in a row shows once. A message without that key is logged but
        // not shown.
        if (key == "datetime" && value != Constant::PN_DATETIME) {
            Constant::PN_DATETIME = value;
            ShowNotification();
        }
    }
}

void NotificationHandler::ShowNotification() {
    // The texts are set before the pop-up is activated, so it does not appear with the previous
    // message.
    NotificationTitle->SetText(Constant::PN_TITLE);
    NotificationBody->SetText(Constant::PN_BODY);
    engine::Log("ShowNotification");
    NotificationPopup->SetActive(true);
}

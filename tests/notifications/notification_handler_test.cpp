// Push registration and incoming messages in the scanner scene: the registration request byte
// for byte, and the pop-up shown once per "datetime".
#include <gtest/gtest.h>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "tests/support/world.h"

namespace {

// Passing nullopt as the part makes a data-only message, which brings no title or body of its own.
platform::PushMessage Message(std::optional<platform::PushNotificationPart> part,
                              platform::NameValues data) {
    return {.sender = "server-1", .notification = std::move(part), .data = std::move(data)};
}

// A scanner scene that has run for 0.1 s, so its start-up is over before the first token or
// message is sent.
struct PushWorld : test_support::World {
    PushWorld() {
        Start();
        Advance(0.1);
    }
    // The random source is global, so it is restored here. A destructor also runs when an ASSERT
    // leaves the test early, which a last line in the test body would not.
    ~PushWorld() { core::ResetRandomSource(); }
    // Runs one frame after sending, so callers can check the pop-up straight away.
    void Receive(platform::PushMessage message) {
        device().push.SendMessage(std::move(message));
        Frame();
    }
    std::string PopupText(const char* alias) {
        return Object(alias).GetComponent<engine::ui::Text>()->text();
    }
    bool PopupShown() { return Shown("NotificationHandler.NotificationPopup"); }
};

TEST(NotificationHandler, EachTokenEventRegistersTheTokenWithoutShowingIt) {
    PushWorld world;
    // Fixes the value of the "t" parameter at 0.25, which allows the whole URL to be compared
    // below.
    core::SetRandomSource([] { return 0.25; });
    const std::string prefix = Constant::BASE_URL + "AppAPIV6.17/set-device-token.php";
    // The route matches by prefix because the two requests differ in their token.
    world.web().RoutePrefix(prefix, {.status = 200, .body = "registered"});
    world.device().push.SendToken("tok-123");
    world.device().push.SendToken("tok-456");
    world.Advance(0.1);
    const auto requests = world.web().RequestsTo(prefix);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, prefix +
                                   "?device_uid=sim-device-0001&device_token=tok-123"
                                   "&device_os=Android&t=0.25");
    EXPECT_TRUE(world.log.Contains("Received Registration Token:"));
    EXPECT_TRUE(world.log.Contains("registered"));
    // The log announces that a token has arrived, but must not contain the token itself.
    EXPECT_FALSE(world.log.Contains("tok-123"));
}

// No route is set for the registration, so the request ends in a 404. The device is switched away
// from Android to cover the other "device_os" value as well.
TEST(NotificationHandler, AFailedRegistrationIsLoggedOnce) {
    PushWorld world;
    world.device().device.is_android = false;
    world.log.Clear();  // the menus' and version check's own failed requests
    world.device().push.SendToken("tok-9");
    world.Advance(0.1);
    // Must stop the test when there are no requests, since back() on an empty list is undefined.
    ASSERT_FALSE(world.web().Requests().empty());
    // The random source is not fixed in this test, so the URL is checked only up to "t=".
    EXPECT_NE(world.web().Requests().back().url.find("&device_os=ios&t="), std::string::npos);
    EXPECT_EQ(world.log.Count("HTTP/1.1 404"), 1);
}

TEST(NotificationHandler, TwoMessagesWithTheSameDatetimeShowThePopupOnce) {
    PushWorld world;
    world.Receive(Message(platform::PushNotificationPart{"Sale", "Half price"},
                          {{"kind", "promo"}, {"datetime", "2024-05-01 10:00"}}));
    EXPECT_TRUE(world.PopupShown());
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationTitle"), "Sale");
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationBody"), "Half price");
    EXPECT_TRUE(world.log.Contains("NOTIFICATION ORDERS: kind: promo"));
    // The "datetime" of the message just shown is kept here, outside the scene.
    EXPECT_EQ(Constant::PN_DATETIME, "2024-05-01 10:00");

    // The first pop-up has to be closed by hand; if it stayed open, the check after the second
    // message could not tell whether that message had shown it again.
    world.Call("NotificationScripts.HideNotificationPopup");
    world.Receive(Message(platform::PushNotificationPart{"Sale", "Half price"},
                          {{"datetime", "2024-05-01 10:00"}}));
    EXPECT_FALSE(world.PopupShown());
    EXPECT_EQ(world.log.Count("ShowNotification"), 1);
}

// Texts and display are handled separately. A notification part replaces the stored texts, while
// only a new "datetime" opens the pop-up. So "News" arrives unseen and appears with the data-only
// message "d2", and "d1" shows an empty title because no texts had come yet.
TEST(NotificationHandler, ADataOnlyMessageShowsTheLastNotificationTexts) {
    PushWorld world;
    world.Receive(Message(std::nullopt, {{"datetime", "d1"}}));
    EXPECT_TRUE(world.PopupShown());
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationTitle"), "");

    world.Call("NotificationScripts.HideNotificationPopup");
    world.Receive(Message(platform::PushNotificationPart{"News", "Chapter 3"}, {}));
    EXPECT_FALSE(world.PopupShown());  // no "datetime": nothing shown
    EXPECT_TRUE(world.log.Contains("title: News"));
    world.Receive(Message(std::nullopt, {{"datetime", "d2"}}));
    EXPECT_TRUE(world.PopupShown());
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationTitle"), "News");
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationBody"), "Chapter 3");
}

// A message can reach the app twice, once as a push while it runs and once as launch extras when
// the user taps the system's notification. Both paths must compare against the same remembered
// "datetime".
TEST(NotificationHandler, AMessageShownInTheAppIsNotShownAgainWhenOpenedFromTheSystem) {
    PushWorld world;
    world.Receive(Message(platform::PushNotificationPart{"Sale", "Half price"},
                          {{"datetime", "2024-05-01 10:00"}}));
    ASSERT_TRUE(world.PopupShown());
    world.Call("NotificationScripts.HideNotificationPopup");

    // The extras have to be in place before the pause and resume, which stand for the user
    // returning through the system's notification.
    world.device().device.launch_extras = {{"sceneToOpen", "Notification"},
                                           {"Title", "Sale"},
                                           {"Body", "Half price"},
                                           {"datetime", "2024-05-01 10:00"}};
    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    // Leaves two seconds for the launch path to finish, so a pop-up opened with a delay would be
    // noticed.
    world.Advance(2.0);
    EXPECT_TRUE(world.log.Contains("Same PN - do not display"));
    EXPECT_FALSE(world.PopupShown());
}

}  // namespace

namespace {

TEST(NotificationHandler, SharesTheLaunchPathsPopupAcrossScannerReloads) {
    PushWorld world;
    // Compares addresses: both aliases must lead to one object, not to two that look alike.
    EXPECT_EQ(&world.Object("NotificationHandler.NotificationPopup"),
              &world.Object("SceneController.NotificationPopup"));
    // Loads the scanner a second time. The handler must then work with the new scene's pop-up, and
    // exactly one pop-up may exist, not one per load.
    world.runtime().scenes().LoadScene("Main");
    world.Advance(0.1);
    world.Receive(Message(platform::PushNotificationPart{"T", "B"}, {{"datetime", "d9"}}));
    EXPECT_TRUE(world.Shown("NotificationHandler.NotificationPopup"));
    EXPECT_EQ(world.runtime().scenes().FindObjectsByName("NotificationPopup").size(), 1u);
    EXPECT_EQ(world.PopupText("NotificationHandler.NotificationTitle"), "T");
}

}  // namespace

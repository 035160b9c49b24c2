// Push messages for real: the desktop push service on a stream from the content server, a
// message sent with the server's command, and the app's pop-up.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "engine/ui/text.h"
#include "platform/host/host_push.h"
#include "server/content_server.h"
#include "server/push/push_command.h"
#include "tests/support/demo_server.h"
#include "tests/support/world.h"

namespace {

using namespace std::chrono_literals;

// The folder is declared before the server that writes into it, so it is there when the server is
// built and is removed only after the server is gone. Starting in the constructor means a test can
// ask for addresses and send at once.
struct RunningServer {
    test_support::TempDir data;
    server::ContentServer server{
        {.content_dir = app::DemoFolder() / "tenant", .data_dir = data.Path()}};
    RunningServer() { server.Start(); }

    // The device's folder is passed in rather than owned here, because the folder is what carries
    // a device's token from one HostPush to the next.
    platform::HostPushOptions PushOptions(const std::filesystem::path& device_dir) const {
        return {.push_url = server.PushUrl(),
                .ca_file = server.CaFile().string(),
                .data_dir = device_dir};
    }
    // Works through the server's data folder, not through the server object, as the command does.
    // The datetime is pasted into the JSON as it stands, so it must not hold quotes or
    // backslashes: "d1" becomes {"datetime": "d1"}.
    int Send(const std::string& token, const std::string& title, const std::string& datetime) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = server::SendPush({.data_dir = data.Path(),
                                             .token = token,
                                             .title = title,
                                             .body = "Body of " + title,
                                             .data_json = R"({"datetime": ")" + datetime + "\"}"},
                                            out, err);
        EXPECT_EQ(status, 0) << err.str();
        return status;
    }
};

// Runs frames (real time passing) until `done` holds or five seconds have passed.
template <class Done>
bool FramesUntil(test_support::World& world, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The condition is tested before the deadline, so one that already holds costs no frame, and
    // one met by the last frame still counts even if time has just run out.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Two clocks move here: 10 ms of real time lets the network traffic get on, and the world
        // gets 0.05 s of its own. Five real seconds are thus at most about 500 rounds, or 25 s of
        // world time.
        std::this_thread::sleep_for(10ms);
        world.Advance(0.05);
    }
    return true;
}

TEST(PushE2E, AMessageSentWithTheServerCommandShowsThePopupOnce) {
    RunningServer running;
    test_support::TempDir device;
    // Declared before the world: the app's teardown still unsubscribes from it.
    platform::HostPush push(running.PushOptions(device.Path()));
    test_support::World world;
    // The one object is registered both as the service the app looks up and as something to be
    // pumped with the frames. Both come before Start(), so that the app finds it while starting.
    world.runtime().services().Provide<platform::PushMessaging>(push);
    world.runtime().services().AddPumped(push);
    world.Start();
    // The token is a secret: the log shows that it came, not what it is.
    ASSERT_TRUE(
        FramesUntil(world, [&] { return world.log.Contains("Received Registration Token:"); }));
    EXPECT_FALSE(world.log.Contains(push.Token()));
    // Waiting for the open stream makes this test cover direct delivery; the next one covers a
    // message that has to wait.
    ASSERT_TRUE(FramesUntil(world, [&] { return push.Connected(); }));

    running.Send(push.Token(), "New chapter", "2026-12-24 10:00");
    ASSERT_TRUE(
        FramesUntil(world, [&] { return world.Shown("NotificationHandler.NotificationPopup"); }));
    EXPECT_EQ(world.Object("NotificationHandler.NotificationTitle")
                  .GetComponent<engine::ui::Text>()
                  ->text(),
              "New chapter");
    EXPECT_TRUE(world.log.Contains("Received a new message from:lumora-content-server"));

    // The same "datetime" again: logged, not shown again.
    world.Object("NotificationHandler.NotificationPopup").SetActive(false);
    // The new title lets the wait below tell this message from the first one, while the equal
    // datetime is what keeps the pop-up closed.
    running.Send(push.Token(), "Repeat", "2026-12-24 10:00");
    ASSERT_TRUE(FramesUntil(world, [&] { return world.log.Contains("title: Repeat"); }));
    // That something does not appear cannot be waited for, so a few more frames give a late pop-up
    // the chance to show.
    world.Advance(0.2);
    EXPECT_FALSE(world.Shown("NotificationHandler.NotificationPopup"));
}

TEST(PushE2E, AMessageWaitsForADeviceThatIsNotConnected) {
    RunningServer running;
    test_support::TempDir device;
    std::string token;
    {
        // The device made its token on an earlier run, then went away.
        platform::HostPush earlier(running.PushOptions(device.Path()));
        // The token can be read without a connection. The inner scope then ends this HostPush, so
        // the message is sent while the device has none.
        token = earlier.Token();
    }
    running.Send(token, "While you were away", "d1");
    platform::HostPush push(running.PushOptions(device.Path()));
    // The same folder must give the same token, or the message would be addressed to another
    // device.
    EXPECT_EQ(push.Token(), token);
    std::vector<platform::PushMessage> received;
    const auto listener =
        push.MessageReceived().Add([&](const platform::PushMessage& m) { received.push_back(m); });
    // There is no world here to run frames, so the test pumps the service itself.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (received.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        push.Pump();
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].notification->title, "While you were away");
    EXPECT_EQ(received[0].data, (platform::NameValues{{"datetime", "d1"}}));
}

TEST(PushE2E, StreamsNeedATokenAndSendingNeedsTheAdminKey) {
    RunningServer running;
    httplib::SSLClient client("127.0.0.1", running.server.ContentPort());
    client.set_ca_cert_path(running.server.CaFile().c_str());
    client.enable_server_certificate_verification(true);
    // A token of the right form is enough for a 202; no device with this one has ever connected
    // here.
    const std::string token(64, 'a');
    const std::string good = R"({"token": ")" + token + R"(", "title": "t", "body": "b"})";
    struct Case {
        std::string key;
        std::string body;
        int status;
    };
    // The server has put its key in its data folder by the time it has started. Reading one line
    // leaves out a line end.
    const std::string admin_key = [&] {
        std::ifstream in(running.data.Path() / "push-admin.key");
        std::string key;
        std::getline(in, key);
        return key;
    }();
    // The wrong keys come with a good body and the bad bodies with the right key, so each refusal
    // has a single cause.
    for (const Case& c :
         {Case{"", good, 401}, Case{std::string(64, '0'), good, 401},
          Case{admin_key, "not json", 400}, Case{admin_key, R"({"token": "short"})", 400},
          Case{admin_key, good, 202}}) {
        SCOPED_TRACE(c.body);
        httplib::Headers headers;
        // An empty key stands for a request with no Authorization header at all.
        if (!c.key.empty()) {
            headers.emplace("Authorization", "Bearer " + c.key);
        }
        EXPECT_EQ(client.Post("/push/v1/send", headers, c.body, "application/json")->status,
                  c.status);
    }
    EXPECT_EQ(client.Get("/push/v1/stream?token=../x")->status, 400);
}

TEST(PushEvent, ReadsTheStreamsEventForm) {
    // "z" comes before "datetime" on purpose: a parser that sorted the names would swap them and
    // fail the comparison below.
    const auto message = platform::HostPush::ParseEvent(
        R"({"sender": "s", "notification": {"title": "T", "body": "B"},
            "data": [["z", "1"], ["datetime", "d"]]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->sender, "s");
    EXPECT_EQ(message->notification->body, "B");
    // Data entries keep the order the message carries them in.
    EXPECT_EQ(message->data, (platform::NameValues{{"z", "1"}, {"datetime", "d"}}));
    // An entry that is not a pair spoils the whole event; it is not skipped.
    EXPECT_FALSE(platform::HostPush::ParseEvent(R"({"data": [["only key"]]})"));
    EXPECT_FALSE(platform::HostPush::ParseEvent("[1, 2]"));
    // A null notification is valid and leaves the field empty, and a missing sender is accepted
    // too.
    const auto data_only = platform::HostPush::ParseEvent(R"({"notification": null, "data": []})");
    ASSERT_TRUE(data_only);
    EXPECT_FALSE(data_only->notification);
}

}  // namespace

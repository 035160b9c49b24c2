// What the push command and the send route read from outside: the endpoint file a server left
// in its data folder, and a send request's body. Anything else than what they expect is refused
// with the command's one line or a 400, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/push/push_command.h"
#include "server/push/push_hub.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

TEST(PushEndpoint, AnythingButAnObjectWithATextUrlIsNoRunningServer) {
    const auto read =
        server::ReadPushEndpoint(R"({"url": "https://h:1/push/v1/", "ca_file": "c"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->url, "https://h:1/push/v1/");
    EXPECT_EQ(read->ca_file, "c");
    EXPECT_EQ(server::ReadPushEndpoint(R"({"url": "https://h:1/push/v1/"})")->ca_file, "");
    for (const char* bad : {"", "[]", "1", "null", R"({"url": 5})", R"({"ca_file": "c"})",
                            R"({"url": "https://h/", "ca_file": []})", "{\"url\": \"\xff\"}"})
        EXPECT_FALSE(server::ReadPushEndpoint(bad)) << bad;

    // The command says so in one line, as for a folder no server has used.
    test_support::TempDir data;
    std::ofstream(data.Path() / "push-endpoint.json") << "[\"https://h/\"]\n";
    std::ostringstream out;
    std::ostringstream err;
    server::PushCommand command;
    command.data_dir = data.Path();
    command.token = std::string(64, 'a');
    EXPECT_EQ(server::SendPush(command, out, err), 1);
    EXPECT_EQ(err.str().rfind("push: no running server has used ", 0), 0u) << err.str();
}

TEST(PushSendBody, IsReadIntoATokenAndAnEventOrRefused) {
    const std::string token(64, 'a');
    const auto sent = server::PushHub::ReadSendBody(
        R"({"token": ")" + token + R"(", "title": "T", "body": "B", "data": {"k": "v", "n": 2}})");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->token, token);
    EXPECT_EQ(sent->event_json,
              R"({"sender":"lumora-content-server","notification":{"title":"T","body":"B"},)"
              R"("data":[["k","v"],["n","2"]]})");
    for (const std::string& bad : std::vector<std::string>{
             std::string("[]"), std::string("{}"), R"({"token": ")" + token + R"(", "title": 3})",
             R"({"token": ")" + token + R"(", "data": []})", std::string(R"({"token": "abc"})"),
             R"({"token": ")" + token + R"(", "body": ")" + std::string(5000, 'x') + "\"}"})
        EXPECT_FALSE(server::PushHub::ReadSendBody(bad)) << bad.substr(0, 80);
}

}  // namespace
}  // namespace server_test

// Push streams under strangers: whatever streams unregistered tokens open, a device that
// registered its token gets its stream, and a device that reconnects replaces its own.
#include <memory>
#include <string>
#include <vector>

#include "server/push/push_hub.h"
#include "tests/server/raw_tls.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

using server::PushHub;

std::string Token(char fill, int number) {
    std::string token(64, fill);
    const std::string digits = std::to_string(number);
    return token.replace(0, digits.size(), digits);
}

// A stream opened on a raw connection; `first` is what came before the stream said ": open".
struct OpenStream {
    std::unique_ptr<RawTls> tls;
    std::string first;
};

OpenStream Open(const char* from, int port, const std::string& token) {
    OpenStream stream{std::make_unique<RawTls>(from, port), ""};
    stream.tls->Send("GET /push/v1/stream?token=" + token + " HTTP/1.1\r\nHost: x\r\n\r\n");
    stream.first = stream.tls->ReadUntil(": open", 3);
    return stream;
}

bool Opened(const OpenStream& stream) {
    return stream.first.rfind("HTTP/1.1 200", 0) == 0 &&
           stream.first.find(": open") != std::string::npos;
}

TEST(PushStreams, StrangersNeverRefuseARegisteredDeviceAndAReconnectReplacesItsStream) {
    test_support::TempDir data;
    server::ContentServer content({.content_dir = DemoTenant(), .data_dir = data.Path()});
    content.Start();
    const int port = content.ContentPort();
    const std::string device = Token('d', 1);
    auto client = TrustingClient("127.0.0.1", port, content.CaFile());
    ASSERT_EQ(client
                  ->Get("/AppAPIV6.17/set-device-token.php?device_uid=reader&device_token=" +
                        device + "&device_os=Desktop")
                  ->status,
              200);

    // One address opens no more than its share of strangers' streams.
    std::vector<OpenStream> strangers;
    for (int i = 0; i <= PushHub::kStrangerStreamsPerAddress; ++i)
        strangers.push_back(Open("127.0.2.1", port, Token('e', i)));
    EXPECT_TRUE(Opened(strangers[0]));
    EXPECT_EQ(strangers.back().first.rfind("HTTP/1.1 503", 0), 0u) << strangers.back().first;

    // Strangers from many addresses fill their part of the slots, and no more.
    for (int i = 0; static_cast<int>(strangers.size()) < PushHub::kStrangerStreams + 8; ++i) {
        const std::string from = "127.0.3." + std::to_string(i + 1);
        strangers.push_back(Open(from.c_str(), port, Token('f', i)));
    }
    int opened = 0;
    for (const OpenStream& stream : strangers)
        opened += Opened(stream) ? 1 : 0;
    EXPECT_EQ(opened, PushHub::kStrangerStreams);

    // The registered device gets in, also when it reconnects from the same address: its new
    // stream replaces the old one, which ends.
    OpenStream first = Open("127.0.0.1", port, device);
    EXPECT_TRUE(Opened(first)) << first.first;
    OpenStream again = Open("127.0.0.1", port, device);
    EXPECT_TRUE(Opened(again)) << again.first;
    bool timed_out = true;
    first.tls->ReadUntilClosed(5, &timed_out);
    EXPECT_FALSE(timed_out) << "the replaced stream stayed open";
    content.Stop();
}

}  // namespace
}  // namespace server_test

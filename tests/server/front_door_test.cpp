// The front door every HTTPS host of the content server stands behind: a request whose body
// could be read two ways is refused and its connection closed, so nothing sent after it is
// served; a classroom behind one address is served; idle and dripping sockets from many
// addresses hold no worker a reader needs; a connection let go stays let go while a program
// the server started runs.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "server/net/guarded_tls_server.h"
#include "tests/server/raw_tls.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

constexpr const char* kSmuggled = "GET /generate_204 HTTP/1.1\r\nHost: x\r\n\r\n";

struct FramingCase {
    const char* name;
    std::string head;  // the smuggled request follows it
    const char* status_line;
};

class FrontDoor : public ServerTest {};

TEST_F(FrontDoor, ARefusedOrMalformedRequestClosesItsConnectionAndNothingAfterItIsServed) {
    const std::string smuggled = kSmuggled;
    const std::vector<FramingCase> cases = {
        {"chunked body",
         "POST /push/v1/send HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 413"},
        {"GET whose body is a request",
         "GET /generate_204 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n",
         "HTTP/1.1 400"},
        {"HEAD with a body",
         "HEAD /generate_204 HTTP/1.1\r\nHost: x\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n",
         "HTTP/1.1 400"},
        {"two different lengths",
         "POST /push/v1/send HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n",
         "HTTP/1.1 400"},
        {"a length that is not a number",
         "POST /push/v1/send HTTP/1.1\r\nHost: x\r\nContent-Length: 1e2\r\n\r\n", "HTTP/1.1 400"},
        {"body past the limit",
         "POST /push/v1/send HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n",
         "HTTP/1.1 413"},
        {"malformed request line", "NOT A REQUEST\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const FramingCase& framing : cases) {
        SCOPED_TRACE(framing.name);
        RawTls tls("127.0.0.1", Server().ContentPort());
        ASSERT_TRUE(tls.Connected());
        ASSERT_TRUE(tls.Send(framing.head + smuggled));
        bool timed_out = false;
        const std::string replies = tls.ReadUntilClosed(5, &timed_out);
        EXPECT_FALSE(timed_out) << "the connection stayed open";
        EXPECT_EQ(replies.rfind(framing.status_line, 0), 0u) << replies;
        EXPECT_EQ(RepliesIn(replies), 1) << replies;
    }
}

TEST_F(FrontDoor, PipelinedRequestsOnAKeptAliveConnectionAreEachAnswered) {
    RawTls tls("127.0.0.1", Server().ContentPort());
    ASSERT_TRUE(tls.Connected());
    ASSERT_TRUE(tls.Send(std::string(kSmuggled) + kSmuggled +
                         "GET /generate_204 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    bool timed_out = false;
    const std::string replies = tls.ReadUntilClosed(5, &timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(RepliesIn(replies), 3) << replies;
    EXPECT_EQ(replies.find("HTTP/1.1 4"), std::string::npos) << replies;
}

// A small reply leaves as one TLS record, head and body together, on every request of a
// kept-alive connection; a reply with no body still gets its head.
TEST_F(FrontDoor, ASmallReplyComesInOneRecordWithItsHead) {
    RawTls tls("127.0.0.1", Server().ContentPort());
    ASSERT_TRUE(tls.Connected());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(tls.Send(
            "GET /AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=door&rebrand_id="
            "Lumora&t=0.5 HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string record = tls.ReadRecord(5);
        ASSERT_EQ(record.rfind("HTTP/1.1 200", 0), 0u) << record;
        const auto head_end = record.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos) << record;
        const auto length_at = record.find("Content-Length: ");
        ASSERT_NE(length_at, std::string::npos) << record;
        const std::size_t length = std::stoul(record.substr(length_at + 16));
        EXPECT_GT(length, 0u);
        EXPECT_EQ(record.size() - head_end - 4, length) << record;
    }
    ASSERT_TRUE(tls.Send("GET /generate_204 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(tls.ReadRecord(5).rfind("HTTP/1.1 204", 0), 0u);
}

// A classroom of readers behind one school address, each on a connection it keeps open.
TEST_F(FrontDoor, TwoHundredReadersFromOneAddressAreAllServed) {
    std::vector<std::unique_ptr<httplib::SSLClient>> readers;
    int answered = 0;
    for (int i = 0; i < 200; ++i) {
        readers.push_back(Content());
        readers.back()->set_keep_alive(true);
        const auto reply = readers.back()->Get("/generate_204");
        answered += reply && reply->status == 204 ? 1 : 0;
    }
    EXPECT_EQ(answered, 200);
}

// More sockets than the workers, from 200 addresses, that start a handshake and never end
// it: a reader from elsewhere is answered while they are open.
TEST_F(FrontDoor, DrippingSocketsFromManyAddressesLeaveReadersServed) {
    std::vector<int> dripping;
    for (int host = 1; host <= 200; ++host) {
        const std::string address = "127.0.1." + std::to_string(host);
        for (int i = 0; i < 3; ++i) {
            const int fd = test_support::ConnectFrom(address.c_str(), Server().ContentPort());
            if (fd >= 0 && send(fd, "\x16", 1, MSG_NOSIGNAL) == 1)
                dripping.push_back(fd);
        }
    }
    ASSERT_EQ(dripping.size(), 600u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto reader = Content();
    reader->set_read_timeout(2);
    const auto reply = reader->Get("/generate_204");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 204);
    for (const int fd : dripping)
        close(fd);
}

// A program the server starts (the dashboard's preview renderer) must not keep a copy of a
// reader's socket: the copy would keep the connection, and its place in the server's event
// loop, alive after the server let it go, and what the reader sent next would be read into a
// connection already freed.
TEST(FrontDoorSockets, AConnectionLetGoWhileAStartedProgramRunsIsNeverTouchedAgain) {
    const auto certs = test_support::TestCertificates::Make("front-door-child");
    server::GuardedTlsServer door(certs.cert_file.c_str(), certs.key_file.c_str(), 2);
    door.set_keep_alive_timeout(1);
    door.Get("/generate_204",
             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    const int port = door.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { door.listen_after_bind(); });
    while (!door.is_running())
        std::this_thread::yield();
    constexpr const char* kAsk = "GET /generate_204 HTTP/1.1\r\nHost: x\r\n\r\n";
    {
        RawTls tls("127.0.0.1", port);
        ASSERT_TRUE(tls.Connected());
        ASSERT_TRUE(tls.Send(kAsk));
        EXPECT_EQ(tls.ReadRecord(5).rfind("HTTP/1.1 204", 0), 0u);
        pid_t child = 0;
        char sleep_name[] = "sleep";
        char seconds[] = "4";
        char* arguments[] = {sleep_name, seconds, nullptr};
        ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
        // Past the keep-alive time the server lets the idle connection go; then the reader
        // speaks on it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        tls.Send(kAsk);
        bool timed_out = false;
        EXPECT_EQ(tls.ReadUntilClosed(1, &timed_out), "");
        EXPECT_FALSE(timed_out) << "the connection let go is still open";
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    RawTls next("127.0.0.1", port);
    ASSERT_TRUE(next.Connected());
    ASSERT_TRUE(next.Send(kAsk));
    EXPECT_EQ(next.ReadRecord(5).rfind("HTTP/1.1 204", 0), 0u);
    door.stop();
    serving.join();
}

}  // namespace
}  // namespace server_test

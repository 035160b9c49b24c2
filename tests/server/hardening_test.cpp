// The content server against a hostile client: wrong guesses at logins and session checks are
// limited per account and per client address, a chunked body is refused before it is read,
// and what the server records is readable by its owner only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "server/net/attempt_limiter.h"
#include "server/net/guarded_tls_server.h"
#include "tests/server/server_fixture.h"
#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

using server::AttemptLimiter;

TEST(AttemptLimiter, WrongGuessesWaitOutTheMinuteAndOtherAddressesGoOn) {
    double now = 1000;
    AttemptLimiter limiter([&now] { return now; });
    for (int i = 0; i < AttemptLimiter::kPerAccountAndAddress; ++i) {
        ASSERT_EQ(limiter.SecondsToWait("ann", "10.0.0.1"), 0) << i;
        limiter.RecordFailure("ann", "10.0.0.1");
        now += 1;
    }
    EXPECT_EQ(limiter.SecondsToWait("ann", "10.0.0.1"), 55);  // the first failure leaves at 1060
    // The reader on another host, and other accounts from the guesser's host, go on.
    EXPECT_EQ(limiter.SecondsToWait("ann", "10.0.0.2"), 0);
    EXPECT_EQ(limiter.SecondsToWait("bob", "10.0.0.1"), 0);
    // Not locked for long: a minute after the first failure one more guess fits.
    now = 1060;
    EXPECT_EQ(limiter.SecondsToWait("ann", "10.0.0.1"), 0);

    // One host guessing across many accounts is stopped by its own count.
    for (int i = 0; i < AttemptLimiter::kPerAddress; ++i)
        limiter.RecordFailure("name" + std::to_string(i), "10.0.0.9");
    EXPECT_GT(limiter.SecondsToWait("fresh", "10.0.0.9"), 0);
    EXPECT_EQ(limiter.SecondsToWait("fresh", "10.0.0.8"), 0);

    // Many hosts at one account: the account's own count holds the hosts that failed there
    // and slows the others, but never refuses a host with no failure at it.
    for (int host = 0; host < 11; ++host) {
        for (int i = 0; i < 6; ++i) {
            const std::string address = "10.1.0." + std::to_string(host);
            if (limiter.SecondsToWait("carl", address) == 0)
                limiter.RecordFailure("carl", address);
        }
    }
    const server::AttemptVerdict clean = limiter.Judge("carl", "10.2.0.1");
    EXPECT_EQ(clean.wait_seconds, 0);
    EXPECT_EQ(clean.delay_seconds, 1);
    EXPECT_EQ(limiter.Judge("carl", "10.1.0.10").wait_seconds, 60);  // held a minute
    EXPECT_EQ(limiter.Judge("dora", "10.2.0.1").delay_seconds, 0);   // other accounts: no delay

    // A success clears the account-and-address count.
    for (int i = 0; i < AttemptLimiter::kPerAccountAndAddress - 1; ++i)
        limiter.RecordFailure("dana", "10.3.0.1");
    limiter.RecordSuccess("dana", "10.3.0.1");
    limiter.RecordFailure("dana", "10.3.0.1");
    EXPECT_EQ(limiter.SecondsToWait("dana", "10.3.0.1"), 0);
}

class HardenedServer : public ::testing::Test {
  protected:
    HardenedServer() : data_dir(FreshDataDir("hardening")) {}
    ~HardenedServer() override { std::filesystem::remove_all(data_dir); }

    std::filesystem::path data_dir;
};

TEST_F(HardenedServer, WrongLoginsAreRefusedWith429UntilTheMinuteHasPassed) {
    server::ContentServer content({.content_dir = DemoTenant(), .data_dir = data_dir});
    content.Start();
    auto client = TrustingClient("127.0.0.2", content.SharePort(), content.CaFile());
    const auto login = [&](const char* password) {
        return client->Post(
            "/account/api/userLogin",
            httplib::Params{{"email", "reader@lumora.example"}, {"password", password}});
    };
    for (int i = 0; i < AttemptLimiter::kPerAccountAndAddress; ++i) {
        auto reply = login("wrong");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
    }
    for (const char* password : {"wrong", "lumora-reader"}) {
        SCOPED_TRACE(password);
        auto reply = login(password);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 429);
        const int wait = std::stoi(reply->get_header_value("Retry-After"));
        EXPECT_GT(wait, 0);
        EXPECT_LE(wait, 60);
        const auto body = nlohmann::json::parse(reply->body);
        EXPECT_EQ(body.at("isValid"), false);
        EXPECT_NE(body.at("error").get<std::string>().find("too many wrong attempts"),
                  std::string::npos);
    }
    // Session checks count on their own: the login guesses do not block them.
    auto check = client->Post("/account/api/checkUserSession",
                              httplib::Params{{"sessionID", "abc"}, {"userID", "1001"}});
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, 200);
}

TEST_F(HardenedServer, AChunkedBodyIsRefusedBeforeItIsRead) {
    server::ContentServer content({.content_dir = DemoTenant(), .data_dir = data_dir});
    content.Start();
    auto client = TrustingClient("127.0.0.2", content.SharePort(), content.CaFile());
    std::size_t offered = 0;
    const auto started = std::chrono::steady_clock::now();
    auto reply = client->Post(
        "/account/api/userLogin",
        [&offered](std::size_t, httplib::DataSink& sink) {
            // 64 MiB in all, far past the limit, if the server kept reading.
            if (offered >= (64u << 20)) {
                sink.done();
                return true;
            }
            const std::string block(1 << 16, 'a');
            offered += block.size();
            return sink.write(block.data(), block.size());
        },
        "application/x-www-form-urlencoded");
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Refused either by a 413 or by closing the connection in the middle of the body (the
    // client's next write fails: Canceled, as its provider gives up, or Write / Read).
    if (reply) {
        EXPECT_EQ(reply->status, 413);
    } else {
        EXPECT_TRUE(reply.error() == httplib::Error::Canceled ||
                    reply.error() == httplib::Error::Write || reply.error() == httplib::Error::Read)
            << httplib::to_string(reply.error());
    }
    EXPECT_LT(offered, 64u << 20) << "the whole body was taken";
    EXPECT_LT(seconds, 10.0);
    // The refusal cost the server nothing: the next sign-in is answered.
    auto next =
        TrustingClient("127.0.0.2", content.SharePort(), content.CaFile())
            ->Post("/account/api/userLogin", httplib::Params{{"email", "reader@lumora.example"},
                                                             {"password", "lumora-reader"}});
    ASSERT_TRUE(next) << httplib::to_string(next.error());
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(nlohmann::json::parse(next->body).at("isValid"), true);
}

// 20 connections past the cap from one host that never start their handshake: the host keeps
// its cap, the rest are closed at once, and a reader on another host is answered meanwhile.
TEST_F(HardenedServer, IdleConnectionsFromOneHostNeitherPassTheCapNorStarveOthers) {
    server::ContentServer content({.content_dir = DemoTenant(), .data_dir = data_dir});
    content.Start();
    constexpr int kOpened = server::GuardedTlsServer::kMaxConnectionsPerAddress + 20;
    std::vector<int> idle;
    for (int i = 0; i < kOpened; ++i)
        idle.push_back(test_support::ConnectFrom("127.0.0.3", content.ContentPort()));
    auto reader = TrustingClient("127.0.0.1", content.ContentPort(), content.CaFile());
    reader->set_read_timeout(3);
    auto reply = reader->Get("/generate_204");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 204);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int closed_by_server = 0;
    for (int fd : idle) {
        char byte = 0;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 0) == 1 && recv(fd, &byte, 1, 0) == 0)
            ++closed_by_server;
        close(fd);
    }
    EXPECT_GE(closed_by_server, 20);
    EXPECT_LT(closed_by_server, kOpened);
}

using test_support::ModeOf;

TEST_F(HardenedServer, RecordsAreTheOwnersOnlyAlsoWhenAnOlderFileWasNot) {
    std::filesystem::create_directories(data_dir);
    std::filesystem::permissions(data_dir, std::filesystem::perms(0755));
    { std::ofstream(data_dir / "records.sqlite"); }
    std::filesystem::permissions(data_dir / "records.sqlite", std::filesystem::perms(0644));
    server::ContentServer content({.content_dir = DemoTenant(), .data_dir = data_dir});
    content.Start();
    EXPECT_EQ(ModeOf(data_dir), 0700u);
    EXPECT_EQ(ModeOf(data_dir / "records.sqlite"), 0600u);
}

}  // namespace
}  // namespace server_test

// The real web client against a real HTTPS server on loopback: what the server receives,
// byte for byte, and what the app is told for every kind of failure.

#include "platform/host/host_web.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

using test_support::TestCertificates;
using test_support::TlsTestServer;

// Gives the transfer real time; a guard, not a timing assertion.
void Await(HostWeb& web, const WebRequest& request) {
    // The steady clock keeps the limit at 30 seconds even if the system time is changed during a
    // run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request.IsDone() && std::chrono::steady_clock::now() < give_up) {
        web.WaitForActivity(0.05);
        web.Pump();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // expectations still run against the unfinished request and report further failures.
    ASSERT_TRUE(request.IsDone()) << "request did not finish: " << request.Url();
}

using test_support::ReadFile;

std::string RandomBytes(std::size_t size) {
    // The fixed seed yields the same bytes on every run, so a mismatch can be reproduced. The mask
    // keeps the low 8 bits of each generated number.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

// Every test gets its own server, client and empty records. The recording routes call Record
// before they fill in the reply, so once a client has its answer the matching record is already in
// the lists.
class HostWebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& http = server_.Http();
        // Echoing the Content-Type into the body lets a test see from the reply alone which header
        // arrived. Without that header the body is "hello " with its trailing space.
        http.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("hello " + req.get_header_value("Content-Type"), "text/plain");
        });
        http.Get(R"(/Video/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("video", "video/mp4");
        });
        http.Post("/api/userLogin", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content(R"({"isValid":true})", "application/json");
        });
        http.Get("/big", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(big_, "application/octet-stream");
        });
        http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        http.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
        // The reply announces 100000 bytes, but the provider sends 1000 at offset 0 and gives up
        // when called again at offset 1000. The client therefore sees a good status followed by a
        // body that is 99000 bytes short.
        http.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             return false;  // hang up early
                                         sink.write(std::string(1000, 'x').data(), 1000);
                                         return true;
                                     });
        });
        // The server is reached over https, so this target is a step down to plain http, which the
        // client has to refuse.
        http.Get("/to-http", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:9/plain");
        });
        http.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server_.Url("/hello"));
        });
        // A client that followed this would reach /api/userLogin, whose handler records the
        // request. This route records nothing itself, so an entry for the login path can only come
        // from a re-sent request.
        http.Post("/api/moved", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server_.Url("/api/userLogin"), 302);
        });
        // The chunked reply announces no length and the provider never marks it as finished, so
        // the transfer lasts until the client stops it.
        http.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [](size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    const std::string part(512, 'd');  // 2 KiB/s
                    // Once the client has hung up the write fails, and passing that result back
                    // ends the provider.
                    return sink.write(part.data(), part.size());
                });
        });
        // The server starts after every route is registered and all members, including the bytes
        // served by /big, have been built.
        server_.Start();
    }

    // Handlers run on the server's threads, hence the lock. One call appends to all three lists,
    // so the same index in each refers to the same request.
    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        targets_.push_back(req.target);
        bodies_.push_back(req.body);
        content_types_.push_back(req.get_header_value("Content-Type"));
    }

    // The order of these members matters: the initialisers of server_ and web_ both use certs_, so
    // it has to be built first. The client is given this set's CA file and thereby accepts this
    // server.
    TestCertificates certs_ = TestCertificates::Make("main");
    TlsTestServer server_{certs_};
    HostWeb web_{{.ca_file = certs_.ca_file.string()}};
    // The extra 17 bytes make the size 3145745, which is no multiple of a usual buffer size, so a
    // lost or padded last piece would show in the comparison.
    std::string big_ = RandomBytes(3 * 1024 * 1024 + 17);
    std::mutex mutex_;
    std::vector<std::string> targets_, bodies_, content_types_;
};

TEST_F(HostWebTest, GetSendsHeadersAndReturnsTheBody) {
    std::vector<WebEvent> events;
    web_.AddObserver([&](const WebEvent& event) { events.push_back(event); });
    WebRequest request = web_.Get(server_.Url("/hello"), {{"Content-Type", "application/json"}});
    // Get hands back an unfinished request; the outcome arrives only while Await drives the
    // client.
    EXPECT_FALSE(request.IsDone());
    Await(web_, request);
    EXPECT_FALSE(request.Failed());
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.Text(), "hello application/json");
    EXPECT_EQ(request.Error(), "");
    EXPECT_EQ(request.Progress(), 1.0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, WebEvent::Kind::Sent);
    EXPECT_EQ(events[1].Describe(), "reply 200 GET " + server_.Url("/hello"));
}

TEST_F(HostWebTest, FormPostArrivesInOrderAndEncodedByteForByte) {
    std::vector<WebEvent> events;
    web_.AddObserver([&](const WebEvent& event) { events.push_back(event); });
    WebRequest request = web_.PostForm(
        server_.Url("/api/userLogin"),
        {{"email", "ann lee+x@example.com"}, {"password", "p&ss=w0rd"}, {"device_os", "Android"}});
    Await(web_, request);
    EXPECT_EQ(request.Text(), R"({"isValid":true})");
    ASSERT_EQ(bodies_.size(), 1u);
    // The space becomes %20 and not "+", while a real "+" becomes %2B, so the two stay distinct.
    // The "&" and "=" inside the password become %26 and %3D and cannot be taken for field
    // separators.
    EXPECT_EQ(bodies_[0],
              "email=ann%20lee%2Bx%40example.com&password=p%26ss%3Dw0rd&device_os=Android");
    EXPECT_EQ(content_types_[0], "application/x-www-form-urlencoded");
    ASSERT_FALSE(events.empty());
    // Index 1 is the password, as the fields keep the order in which they were given. Only the
    // observers' copy is redacted; the body checked above carried the real value.
    EXPECT_EQ(events[0].form[1].second, kRedactedValue);
    EXPECT_EQ(events[0].Describe().find("p&ss"), std::string::npos);
}

TEST_F(HostWebTest, DownloadWritesTheFileByteForByteWithProgressReachingOne) {
    test_support::TempDir dir;
    const auto file = dir.Path() / "bundle";
    WebRequest request = web_.Download(server_.Url("/big"), file);
    Await(web_, request);
    EXPECT_FALSE(request.Failed()) << request.Error();
    EXPECT_EQ(request.Progress(), 1.0);
    // The body of a download goes to the file, so the request holds no text.
    EXPECT_TRUE(request.Text().empty());
    EXPECT_EQ(ReadFile(file), big_);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bundle.part"));
}

TEST_F(HostWebTest, FailedDownloadLeavesTheEarlierFileAndNoPartialOne) {
    test_support::TempDir dir;
    const auto file = dir.Path() / "bundle";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a download begins.
    std::ofstream(file) << "earlier";
    // The two paths fail differently: one is a complete reply with an error status, the other
    // breaks off after some of the body has arrived.
    for (const char* path : {"/missing", "/truncated"}) {
        WebRequest request = web_.Download(server_.Url(path), file);
        Await(web_, request);
        EXPECT_TRUE(request.Failed()) << path;
        EXPECT_EQ(ReadFile(file), "earlier") << path;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bundle.part")) << path;
    }
}

// A drip just above the floor rate still ends: the download's deadline grows with its size
// class, not without bound.
TEST_F(HostWebTest, ADownloadDrippingAboveTheFloorEndsAtItsSizeClassDeadline) {
    // The drip sends 512 bytes every 250 ms, which is 2048 bytes/s and twice the floor, so the
    // slowness rule does not end it. At the 3 second deadline only about 6 KiB of the permitted 32
    // KiB have arrived.
    HostWeb web({.ca_file = certs_.ca_file.string(),
                 .reply_deadline_seconds = 1,
                 .download_floor_bytes_per_second = 1024,
                 .download_floor_seconds = 1,
                 .deadline_bytes_per_second = 16 * 1024});
    test_support::TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    // 32 KiB allowed: 1 s + 2 s at 16 KiB/s, long before the drip reaches the limit (16 s).
    WebRequest request = web.Download(server_.Url("/drip"), dir.Path() / "bundle", {}, 32 * 1024);
    Await(web, request);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(request.TimedOut()) << request.Error();
    // The bound leaves 5 seconds of slack over the expected 3, yet is half of the 16 seconds the
    // size limit would need, so it tells the two endings apart.
    EXPECT_LT(took.count(), 8.0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bundle"));
}

TEST_F(HostWebTest, DownloadIntoAMissingFolderFailsLaterNotAtOnce) {
    WebRequest request = web_.Download(server_.Url("/big"), "/nonexistent-folder/x/bundle");
    // Even a target that cannot be opened is reported through the finished request, so callers
    // handle it where they handle network errors.
    EXPECT_FALSE(request.IsDone());
    Await(web_, request);
    EXPECT_TRUE(request.TransportFailed());
    EXPECT_NE(request.Error().find("cannot create"), std::string::npos) << request.Error();
}

TEST_F(HostWebTest, StatusesOf400AndAboveFailWithTheStatusLine) {
    struct Case {
        const char* path;
        int status;
        const char* error;
        const char* body;
    };
    for (const Case& c : {Case{"/missing", 404, "HTTP/1.1 404 Not Found", "no such page"},
                          Case{"/broken", 500, "HTTP/1.1 500 Internal Server Error", "boom"}}) {
        WebRequest request = web_.Get(server_.Url(c.path));
        Await(web_, request);
        EXPECT_TRUE(request.Failed()) << c.path;
        // A reply with an error status counts as failed but not as a transport failure, and its
        // body stays readable.
        EXPECT_FALSE(request.TransportFailed()) << c.path;
        EXPECT_EQ(request.Status(), c.status);
        EXPECT_EQ(request.Error(), c.error);
        EXPECT_EQ(request.Text(), c.body);
    }
}

TEST_F(HostWebTest, TransportFailuresHaveStatusZeroAndAReadableError) {
    // This second server uses a certificate set that the client's CA file does not cover, so the
    // handshake has to fail before any body is accepted.
    const auto other_certs = TestCertificates::Make("other");
    TlsTestServer stranger(other_certs);
    stranger.Http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("should not be trusted", "text/plain");
    });
    stranger.Start();
    struct Case {
        std::string url;
        std::string error_fragment;
    };
    // The fragment "onnect" leaves out the first letter so that it matches the word with or
    // without a capital.
    const std::vector<Case> cases = {
        {"https://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/x",
         "onnect"},
        {server_.Url("/truncated"), ""},
        {stranger.Url("/hello"), "certificate"},
        {server_.Url("/to-http"), "http"},
    };
    for (const Case& c : cases) {
        WebRequest request = web_.Get(c.url);
        Await(web_, request);
        EXPECT_TRUE(request.Failed()) << c.url;
        EXPECT_TRUE(request.TransportFailed()) << c.url;
        // This holds for the truncated reply too: its headers carried a 200, but a broken transfer
        // must not show that status to the app.
        EXPECT_EQ(request.Status(), 0) << c.url;
        EXPECT_FALSE(request.Error().empty()) << c.url;
        EXPECT_NE(request.Error().find(c.error_fragment), std::string::npos)
            << c.url << ": " << request.Error();
        EXPECT_NE(request.Text(), "should not be trusted");
    }
}

TEST_F(HostWebTest, SpaceInAUrlArrivesPercentEncoded) {
    WebRequest request = web_.Get(server_.Url("/Video/My Marker.mp4?a=%41&b=c d"));
    Await(web_, request);
    EXPECT_FALSE(request.Failed()) << request.Error();
    // Only the spaces change. The existing %41 must neither be decoded to "A" nor encoded again to
    // %2541, and Url() returns the address as it was sent.
    EXPECT_EQ(request.Url(), server_.Url("/Video/My%20Marker.mp4?a=%41&b=c%20d"));
    ASSERT_EQ(targets_.size(), 1u);
    EXPECT_EQ(targets_[0], "/Video/My%20Marker.mp4?a=%41&b=c%20d");
}

TEST_F(HostWebTest, GetFollowsHttpsRedirectsButAPostIsNeverRedirected) {
    WebRequest get = web_.Get(server_.Url("/moved"));
    Await(web_, get);
    EXPECT_EQ(get.Status(), 200);
    EXPECT_EQ(get.Text(), "hello ");

    WebRequest post = web_.PostForm(server_.Url("/api/moved"), {{"password", "secret1"}});
    Await(web_, post);
    // The app receives the redirect reply itself, and the password goes nowhere else.
    EXPECT_EQ(post.Status(), 302);
    EXPECT_EQ(std::count(targets_.begin(), targets_.end(), "/api/userLogin"), 0)
        << "the form was re-sent to the redirect target";
}

}  // namespace
}  // namespace platform

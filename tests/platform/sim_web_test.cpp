// The scripted web client: routes, delays on the virtual clock, recording, downloads.

#include "platform/sim/sim_web.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

class SimWebTest : public ::testing::Test {
  protected:
    // Time moves before the pump, so a reply due at the new time is finished within the same call.
    void Frame(double seconds = 0.1) {
        now_ += seconds;
        web_.Pump();
    }
    // Declared before web_, so it is already initialized when the client, whose clock reads it, is
    // constructed.
    double now_ = 0.0;
    SimWeb web_{[this] { return now_; }};
};

TEST_F(SimWebTest, ExactBeatsPrefixLongestPrefixWinsUnmatchedIs404) {
    // The short prefix is registered first and also matches the /api/ addresses, so "long" can win
    // only by length, not by order of registration.
    web_.RoutePrefix("https://a.example/", {.status = 200, .body = "short"});
    web_.RoutePrefix("https://a.example/api/", {.status = 200, .body = "long"});
    web_.Route("https://a.example/api/x?y=1", {.status = 500, .body = "exact"});
    auto exact = web_.Get("https://a.example/api/x?y=1");
    auto longest = web_.Get("https://a.example/api/z");
    auto shortest = web_.Get("https://a.example/file");
    auto none = web_.Get("https://b.example/");
    // Even a route without a delay answers only on a pump.
    EXPECT_FALSE(exact.IsDone());
    Frame();
    // An HTTP error still carries its body: Text gives the body while Error gives the status line.
    EXPECT_EQ(exact.Text(), "exact");
    EXPECT_EQ(exact.Error(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(longest.Text(), "long");
    EXPECT_EQ(shortest.Text(), "short");
    EXPECT_EQ(none.Status(), 404);
    EXPECT_EQ(none.Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(web_.UnmatchedUrls(), std::vector<std::string>{"https://b.example/"});
}

TEST_F(SimWebTest, DelaysFollowTheVirtualClockAndFrames) {
    web_.Route("https://a.example/slow", {.body = "s", .delay_seconds = 0.5});
    web_.Route("https://a.example/frames", {.body = "f", .delay_frames = 3});
    auto slow = web_.Get("https://a.example/slow");
    auto frames = web_.Get("https://a.example/frames");
    // The clock reads 0.2, then 0.4 after two frames, so the first route is 0.1 seconds short and
    // the second one frame short. The third frame completes both.
    Frame(0.2);
    Frame(0.2);
    EXPECT_FALSE(slow.IsDone());
    EXPECT_GT(slow.Progress(), 0.0);
    EXPECT_FALSE(frames.IsDone());
    Frame(0.1);  // t = 0.5, third frame
    EXPECT_TRUE(slow.IsDone());
    EXPECT_TRUE(frames.IsDone());
    EXPECT_EQ(slow.Progress(), 1.0);
}

TEST_F(SimWebTest, RecordsRequestsAsSentAndTransportFailures) {
    // A transport error means no HTTP reply at all: the status stays 0 and Error returns this text
    // instead of a status line.
    web_.Route("https://acc.example/api/userLogin", {.transport_error = "Couldn't connect"});
    auto login = web_.PostForm("https://acc.example/api/userLogin",
                               {{"email", "a@b.c"}, {"password", "pw12"}});
    // No route matches and the result is dropped, yet the request is still recorded, with the
    // space in its address encoded as %20.
    web_.Get("https://a.example/Video/My Marker.mp4", {{"Content-Type", "application/json"}});
    Frame();
    EXPECT_TRUE(login.TransportFailed());
    EXPECT_EQ(login.Status(), 0);
    EXPECT_EQ(login.Error(), "Couldn't connect");
    ASSERT_EQ(web_.Requests().size(), 2u);
    EXPECT_EQ(web_.Requests()[0].method, WebMethod::PostForm);
    // The recorded form keeps the real password; the redaction tested further down applies to the
    // text from Describe.
    EXPECT_EQ(web_.Requests()[0].form, (NameValues{{"email", "a@b.c"}, {"password", "pw12"}}));
    EXPECT_EQ(web_.Requests()[1].url, "https://a.example/Video/My%20Marker.mp4");
    EXPECT_EQ(web_.Requests()[1].headers, (NameValues{{"Content-Type", "application/json"}}));
    // Matches by the start of the address, so the host alone finds the video request and leaves
    // out the login.
    EXPECT_EQ(web_.RequestsTo("https://a.example/").size(), 1u);
}

TEST_F(SimWebTest, DownloadsWriteTheBodyOnlyOnSuccess) {
    test_support::TempDir dir;
    web_.Route("https://a.example/bundle", {.body = "BUNDLE"});
    auto ok = web_.Download("https://a.example/bundle", dir.Path() / "b");
    auto missing = web_.Download("https://a.example/nothing", dir.Path() / "n");
    Frame();
    EXPECT_FALSE(ok.Failed());
    // Streaming the file buffer copies the content as it is, without splitting it at whitespace.
    std::stringstream content;
    content << std::ifstream(dir.Path() / "b").rdbuf();
    EXPECT_EQ(content.str(), "BUNDLE");
    EXPECT_TRUE(missing.Failed());
    // A failed download must leave no file, or a later check for existence would take it for a
    // finished one.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "n"));
}

TEST_F(SimWebTest, ObserversSeeRequestsWithPasswordsRedacted) {
    std::vector<std::string> lines;
    web_.AddObserver([&](const WebEvent& event) { lines.push_back(event.Describe()); });
    web_.Route("https://acc.example/api/userLogin", {.body = "{}"});
    web_.PostForm("https://acc.example/api/userLogin", {{"email", "a@b.c"}, {"password", "pw12"}});
    Frame();
    // One event for the request and one for its reply. Both describe the form URL-encoded, so "@"
    // appears as %40, with only the password's value replaced.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "POST https://acc.example/api/userLogin email=a%40b.c&password=<redacted>");
    EXPECT_EQ(lines[1],
              "reply 200 POST https://acc.example/api/userLogin email=a%40b.c&password=<redacted>");
}

}  // namespace
}  // namespace platform

// What an operator sees: the access and error logs, refusals at start, and the settings file
// the server hands to the app.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/settings.h"
#include "server/net/request_log.h"
#include "server/store/database.h"
#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

// A copy of the demo tenant with one marker file that is not JSON.
class TenantCopy {
  public:
    // The member dir_ exists before this body runs, so Root() is usable here. The JSON stops after
    // a comma, which leaves the object open and makes any parse of it fail.
    TenantCopy() {
        fs::copy(DemoTenant(), Root(), fs::copy_options::recursive);
        std::ofstream(Root() / "markers" / "broken.json") << "{\"active\": 1,";
    }
    fs::path Root() const { return dir_.Path() / "tenant"; }
    // The data folder is a sibling of the tenant folder, so what the server writes there does not
    // land in the content. It is not created here; a test that needs it before the server has made
    // it creates it itself.
    fs::path Data() const { return dir_.Path() / "data"; }

  private:
    test_support::TempDir dir_;
};

// A file that cannot be opened gives an empty vector, so the callers check the size before they
// index. The line ends are dropped and blank lines are kept as empty strings.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Each test gets its own tenant copy and its own running server. Tests that read a log call Stop()
// first, so that no request is still being served while the file is read.
class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = std::make_unique<server::ContentServer>(
            server::ContentServer::Options{.content_dir = tenant_.Root(),
                                           .data_dir = tenant_.Data(),
                                           .access_log = tenant_.Data() / "access.log",
                                           .error_log = tenant_.Data() / "error.log"});
        content_->Start();
    }
    std::unique_ptr<httplib::SSLClient> Client(const char* address, int port) {
        return TrustingClient(address, port, content_->CaFile());
    }

    // Declared before the server so that it is destroyed after it: the folders outlive the server
    // that uses them.
    TenantCopy tenant_;
    std::unique_ptr<server::ContentServer> content_;
};

// Five requests go to two hosts and must come out as five lines in one file, in the order they
// were sent. The statuses are checked through the log lines.
TEST_F(OperationsTest, EveryRequestIsOneAccessLineWithoutSecretsOrAccountFormValues) {
    auto content = Client("127.0.0.1", content_->ContentPort());
    // This only asserts that a reply arrived; its 200 is looked for in the log line below.
    ASSERT_TRUE(
        content->Get("/AppAPIV6.17/set-device-token.php?device_uid=dev9&device_token="
                     "push-secret-77&device_os=Android"));
    ASSERT_TRUE(content->Get("/thumbnails/robot.png"));
    // The same key spelt encoded is the same key to the server, and as hidden.
    ASSERT_TRUE(
        content->Get("/AppAPIV6.17/set-device-token.php?device_uid=dev9&device%5Ftoken="
                     "push-secret-77&device_os=Android"));
    auto share = Client("127.0.0.2", content_->SharePort());
    ASSERT_TRUE(share->Post("/account/api/userLogin",
                            "email=reader%40lumora.example&password=lumora-reader",
                            "application/x-www-form-urlencoded"));
    // This query holds no known secret name, yet on an account path it must be hidden as a whole.
    ASSERT_TRUE(share->Post("/account/api/checkUserSession?trace=in-the-query",
                            "sessionID=abc&userID=1001", "application/x-www-form-urlencoded"));
    content_->Stop();

    const auto lines = Lines(tenant_.Data() / "access.log");
    // An assertion that ends the test, because the indexes 0 to 4 are used below.
    ASSERT_EQ(lines.size(), 5u);
    // The size is taken from the demo tenant's original, which the server's copy matches. It is
    // the number expected right after the status.
    const std::string thumbnail_size =
        std::to_string(fs::file_size(DemoTenant() / "thumbnails/robot.png"));
    // Searched for rather than compared, because the time before it and the duration after it
    // differ in each run. Only the token's value is replaced; the other parameters stay readable.
    EXPECT_NE(lines[0].find(" 127.0.0.1 GET /AppAPIV6.17/set-device-token.php?device_uid=dev9&"
                            "device_token=[hidden]&device_os=Android 200 "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(" GET /thumbnails/robot.png 200 " + thumbnail_size + " "),
              std::string::npos)
        << lines[1];
    // The key stays in the log as the client spelt it, with %5F, while its value is hidden just as
    // for the plain spelling.
    EXPECT_NE(lines[2].find("device%5Ftoken=[hidden]&device_os=Android 200 "), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find(" POST /account/api/userLogin 200 "), std::string::npos) << lines[3];
    // Here the parameter name goes as well: everything after the question mark becomes one
    // [hidden].
    EXPECT_NE(lines[4].find(" POST /account/api/checkUserSession?[hidden] 200 "), std::string::npos)
        << lines[4];
    // The exact matches above look at one place in each line; this sweep makes sure no secret
    // turns up anywhere else, in any of the five.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("push-secret-77"), std::string::npos);
        EXPECT_EQ(line.find("lumora-reader"), std::string::npos);
        EXPECT_EQ(line.find("reader%40"), std::string::npos);
        EXPECT_EQ(line.find("in-the-query"), std::string::npos);
        // A date such as 2026-12-23 fills the indexes 0 to 9, so the T that parts it from the time
        // sits at index 10.
        EXPECT_EQ(line.substr(10, 1), "T");  // starts with the UTC time
        EXPECT_EQ(line.back(), 's');         // ends with the time taken, "0.41ms"
    }
}

// Uses the broken.json that TenantCopy plants. The client gets a bare 500, and the operator finds
// both the request and the faulty file in the error log.
TEST_F(OperationsTest, AFiveHundredIsLoggedWithItsCause) {
    const auto result = Client("127.0.0.1", content_->ContentPort())
                            ->Get(
                                "/AppAPIV6.17/get-marker-info.php?marker_name=broken&ud_id=d&"
                                "rebrand_id=Lumora&t=0");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
    EXPECT_EQ(result->body.find("broken"), std::string::npos);  // the cause stays in the log
    content_->Stop();
    const auto errors = Lines(tenant_.Data() / "error.log");
    // One failing request gives exactly one line, which the checks below then index.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("500 GET /AppAPIV6.17/get-marker-info.php?marker_name=broken"),
              std::string::npos)
        << errors[0];
    // The file is named relative to the content folder, which is enough for an operator to find
    // it.
    EXPECT_NE(errors[0].find("content file markers/broken.json is not JSON"), std::string::npos)
        << errors[0];
}

// A cause that keeps failing writes one line a second, the next one with the count of those
// left out meanwhile. However slowly the burst runs, every request is a line or counted in
// one, and the lines are no more than the windows the burst spanned and the late request's.
TEST_F(OperationsTest, ARepeatedFaultIsOneErrorLineASecondWithACount) {
    auto client = Client("127.0.0.1", content_->ContentPort());
    const char* broken =
        "/AppAPIV6.17/get-marker-info.php?marker_name=broken&ud_id=d&rebrand_id=Lumora&t=0";
    constexpr std::size_t kBurst = 20;
    // A steady clock, because a change of the wall clock during the burst would spoil the window
    // count below.
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kBurst; ++i) {
        const auto result = client->Get(broken);
        ASSERT_TRUE(result);
        // Leaving a line out of the log must not change the answer: each request of the burst
        // still gets its 500.
        ASSERT_EQ(result->status, 500);
    }
    // Taken before the sleep, so that the pause does not count as part of the burst.
    const auto burst = std::chrono::steady_clock::now() - started;
    // Sleeping past the window puts the next request into a new one. Its line then has to carry
    // the count of whatever the burst still left unwritten.
    std::this_thread::sleep_for(server::RequestLog::kErrorWindow + std::chrono::milliseconds(100));
    ASSERT_TRUE(client->Get(broken));
    content_->Stop();
    const auto errors = Lines(tenant_.Data() / "error.log");
    // At least the burst's first request and the late one have a line of their own.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0].find("more like it"), std::string::npos) << errors[0];
    // If all 20 fall into one window, the first line stands for 1 and the late line for itself and
    // 19 more: 1 + 1 + 19 = 21, which is kBurst + 1.
    std::size_t represented = 0;
    bool counted = false;
    for (const std::string& line : errors) {
        EXPECT_NE(line.find("is not JSON"), std::string::npos) << line;
        represented += 1;
        const auto count = line.find("is not JSON [and ");
        if (count != std::string::npos) {
            EXPECT_NE(line.find(" more like it since "), std::string::npos) << line;
            // std::stoul stops at the first character that is not a digit, so "19 more like it
            // since" gives 19.
            represented += std::stoul(line.substr(count + std::string("is not JSON [and ").size()));
            counted = true;
        }
    }
    EXPECT_EQ(represented, kBurst + 1);
    // Dividing two durations drops the fraction. With a window of one second, a burst of 0.3 s
    // gives 0 + 1 = 1 window and at most 2 lines; one of 2.4 s gives 3 windows and at most 4
    // lines.
    const auto windows = static_cast<std::size_t>(burst / server::RequestLog::kErrorWindow) + 1;
    EXPECT_LE(errors.size(), windows + 1);
    // With fewer windows than requests, two requests must have shared one, so a count has to
    // appear. On a very slow run each request may have had its own window, and then none is
    // required.
    if (windows < kBurst) {
        EXPECT_TRUE(counted);  // some of the burst shared a window
    }
}

// A marker file edited while the server runs is served as edited; one swapped for a link out
// of the folder is refused, though its earlier version was already looked up.
TEST_F(OperationsTest, AMarkerChangedWhileServingIsServedAsItNowIs) {
    auto client = Client("127.0.0.1", content_->ContentPort());
    // Every call asks the server again. EXPECT is used because a gtest ASSERT cannot stand in a
    // function that returns a value; without a reply the null JSON makes the caller's comparison
    // fail.
    const auto marker = [&] {
        const auto result = client->Get(
            "/AppAPIV6.17/get-marker-info.php?marker_name=edited&ud_id=d&rebrand_id=Lumora&t=0");
        EXPECT_TRUE(result);
        return result ? nlohmann::json::parse(result->body) : nlohmann::json();
    };
    const fs::path file = tenant_.Root() / "markers" / "edited.json";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the request is sent.
    std::ofstream(file) << R"({"marker_type": "video", "delay": 1})";
    EXPECT_EQ(marker()["delay"], 1);
    // This text is one byte longer than the first, so the edit changes the file's size even if
    // both writes get the same timestamp.
    std::ofstream(file) << R"({"marker_type": "video", "delay": 22})";
    EXPECT_EQ(marker()["delay"], 22);

    const fs::path outside = tenant_.Data() / "outside.json";
    fs::create_directories(tenant_.Data());
    // The target is a readable marker record, so a refusal can only come from where the link leads
    // and not from the content.
    std::ofstream(outside) << R"({"marker_type": "video", "delay": 333})";
    // The old file has to go first, because create_symlink fails on a path that exists.
    fs::remove(file);
    fs::create_symlink(outside, file);
    const auto refused = marker();
    EXPECT_EQ(refused["error_code"], 404) << refused.dump();
}

// A handler that cannot keep what it was asked to keep says so with 503 and when to retry.
TEST(RequestLogReplies, AnUnavailableDatabaseIs503WithRetryAfter) {
    server::RequestLog log({}, "/account");
    // A bare HTTP server with only the log installed: the reply is made by what Install() sets up
    // and not by the content server.
    httplib::Server http;
    log.Install(http);
    http.Get("/scan", [](const httplib::Request&, httplib::Response&) {
        // The handler writes no reply of its own. The text thrown here is the one looked for in
        // the body at the end.
        throw server::ServiceUnavailable("records cannot be written: could not connect");
    });
    // Binding comes before listening, so the port the system picked is known here, before the
    // thread starts.
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { http.listen_after_bind(); });
    // Waits for the other thread, so that the request and the stop() after it meet a running
    // server.
    while (!http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get("/scan");
    // Stopped and joined before the first ASSERT: a failed one returns from the test, and
    // destroying a thread that is still joinable would end the whole program.
    http.stop();
    serving.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(reply->get_header_value("Retry-After"), "1");
    EXPECT_EQ(reply->body.find("could not connect"), std::string::npos);
}

// A round trip through text: the server's settings are dumped, read by the app's own parser, and
// each field is compared with what the server says of itself.
TEST_F(OperationsTest, TheSettingsItPrintsAreOnesTheAppAccepts) {
    const auto settings = platform::Settings::FromJsonText(content_->AppSettings().dump());
    EXPECT_EQ(settings.content_server, content_->ContentServerUrl());
    EXPECT_EQ(settings.share_host, content_->ShareHost());
    EXPECT_EQ(settings.account_api, content_->AccountApiUrl());
    EXPECT_EQ(settings.account_site, content_->AccountSiteUrl());
    EXPECT_EQ(settings.probe_url, content_->ProbeUrl());
    EXPECT_EQ(settings.ca_file, content_->CaFile().string());
}

// The second server has a data folder of its own and shares the content folder, so the port is
// what the two collide on.
TEST_F(OperationsTest, APortInUseIsRefusedNotShared) {
    server::ContentServer second({.content_dir = tenant_.Root(),
                                  .data_dir = tenant_.Data() / "second",
                                  .content_port = content_->ContentPort()});
    try {
        second.Start();
        // FAIL throws nothing by default; it returns from the test, so the catch below sees only
        // what Start() threw.
        FAIL() << "a second server shared port " << content_->ContentPort();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(
            std::string(error.what())
                .find("cannot listen on 127.0.0.1:" + std::to_string(content_->ContentPort())),
            std::string::npos)
            << error.what();
    }
}

// The first two rows spoil the folder and the last two the port, one above the range and one below
// it. Each message must name its own cause.
TEST(ServerStart, RefusesABadContentFolderOrPort) {
    test_support::TempDir dir;
    std::ofstream(dir.Path() / "a-file") << "x";
    const struct {
        fs::path content;
        int port;
        std::string message;
    } cases[] = {
        {dir.Path() / "missing", 0, "does not exist"},
        {dir.Path() / "a-file", 0, "is not a folder"},
        {DemoTenant(), 99999, "port 99999 is outside 1..65535"},
        {DemoTenant(), -1, "port -1 is outside 1..65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Built outside the try block: construction has to accept the bad values, and Start() is
        // what refuses them.
        server::ContentServer content(
            {.content_dir = c.content, .data_dir = dir.Path() / "data", .content_port = c.port});
        try {
            content.Start();
            // Unlike FAIL, this records the failure and lets the remaining rows run.
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ServerStart, BehindAProxyServedUrlsAndSettingsNameThePublicHosts) {
    test_support::TempDir dir;
    server::ContentServer content({.content_dir = DemoTenant(),
                                   .data_dir = dir.Path(),
                                   .public_content_url = "https://content.example.org/",
                                   .public_share_host = "https://share.example.org"});
    content.Start();
    // The request still goes to the loopback port. The public host appears only in the addresses
    // the answer contains.
    const auto reply = TrustingClient("127.0.0.1", content.ContentPort(), content.CaFile())
                           ->Get(
                               "/AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=d&"
                               "rebrand_id=Lumora&t=0");
    ASSERT_TRUE(reply);
    EXPECT_EQ(nlohmann::json::parse(reply->body)["videoData"]["video_path"],
              "https://content.example.org/assetbundle_android/robot3d");
    const auto settings = content.AppSettings();
    EXPECT_EQ(settings["content_server"], "https://content.example.org/");
    // The share host was given without a closing slash, and the account path is joined to it with
    // exactly one.
    EXPECT_EQ(settings["account_api"], "https://share.example.org/account/api/");

    // Given without its closing slash, and with no public share host beside it, the public content
    // URL makes Start() throw.
    server::ContentServer wrong({.content_dir = DemoTenant(),
                                 .data_dir = dir.Path(),
                                 .public_content_url = "https://content.example.org"});
    EXPECT_THROW(wrong.Start(), std::runtime_error);
}

}  // namespace
}  // namespace server_test

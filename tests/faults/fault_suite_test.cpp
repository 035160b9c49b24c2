// A hostile server and a bad network against each kind of request the app makes: a JSON reply
// (marker info), a download (a bundle into the cache) and the login form POST. Every fault
// must end in one clean error the app's own readers act on, within the deadlines, with no
// partial file where the cache would take it for a whole one; the client goes on serving the
// next request. Also: a kill at any moment of a download leaves the old or the new file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "formats/gltf_bundle.h"
#include "formats/records.h"
#include "formats/reply_json.h"
#include "platform/host/host_web.h"
#include "tests/support/fault_tls_server.h"
#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"

namespace {

namespace fs = std::filesystem;
using platform::HostWeb;
using platform::WebRequest;
using test_support::Fault;

enum class RequestKind { JsonReply, Download, LoginPost };

const char* KindName(RequestKind kind) {
    switch (kind) {
        case RequestKind::JsonReply:
            return "JSON reply";
        case RequestKind::Download:
            return "download";
        case RequestKind::LoginPost:
            return "login POST";
    }
    return "?";
}

using test_support::ReadFile;

// Pumps until the request is done; the seconds it took.
double Complete(HostWeb& web, const WebRequest& request) {
    const auto start = std::chrono::steady_clock::now();
    while (!request.IsDone() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        web.WaitForActivity(0.05);
        web.Pump();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

WebRequest Send(HostWeb& web, RequestKind kind, const std::string& base, const fs::path& file) {
    switch (kind) {
        case RequestKind::JsonReply:
            return web.Get(base + "/AppAPIV6.17/get-marker-info.php?marker_name=Robot");
        case RequestKind::Download:
            return web.Download(base + "/assetbundle_android/2019/robot", file);
        case RequestKind::LoginPost:
            return web.PostForm(base + "/api/userLogin", {{"email", "a@b.c"}, {"password", "pw"}});
    }
    return {};
}

// What the app does with the outcome, as one error text ("" when the app would go ahead).
std::string AppVerdict(RequestKind kind, const WebRequest& request, const fs::path& file) {
    if (request.Failed())
        return request.Error();
    switch (kind) {
        case RequestKind::JsonReply: {
            auto info = ReadMarkerInfo(request.Text());
            return info ? "" : info.Error();
        }
        case RequestKind::Download: {
            auto bundle = content3d::OpenBundle(file);
            return bundle ? "" : bundle.Error();
        }
        case RequestKind::LoginPost:
            if (request.Status() >= 300)
                return "status " + std::to_string(request.Status());
            return core::ParseReplyJson(request.Text()) ? "" : "not JSON";
    }
    return "";
}

class FaultSuite : public ::testing::Test {
  protected:
    FaultSuite()
        : certificates(test_support::TestCertificates::Make("fault-suite")), good(certificates) {
        good.Http().Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"active": 1, "assets_name": "Robot"})", "application/json");
        });
        good.Start();
    }

    HostWeb MakeWeb() const {
        return HostWeb({.ca_file = certificates.ca_file.string(),
                        .reply_deadline_seconds = 2,
                        .download_floor_bytes_per_second = 1024,
                        .download_floor_seconds = 1});
    }

    test_support::TestCertificates certificates;
    test_support::TlsTestServer good;
};

TEST_F(FaultSuite, EveryFaultOnEveryRequestKindEndsInOneCleanError) {
    const std::optional<Fault> faults[] = {
        std::nullopt,  // refused: nothing listens
        Fault::ResetMidBody, Fault::Stall,       Fault::SlowDrip,       Fault::ShortLength,
        Fault::LongLength,   Fault::Truncated,   Fault::Huge,           Fault::InvalidJson,
        Fault::DeepJson,     Fault::HtmlWith200, Fault::RedirectToHttp, Fault::RedirectLoop,
    };
    for (const auto& fault : faults) {
        for (RequestKind kind :
             {RequestKind::JsonReply, RequestKind::Download, RequestKind::LoginPost}) {
            SCOPED_TRACE(std::string(fault ? test_support::FaultName(*fault) : "Refused") +
                         " on a " + KindName(kind));
            test_support::TempDir cache;
            const fs::path file = cache.Path() / "robot";
            std::optional<test_support::FaultTlsServer> server;
            std::string base =
                "https://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort());
            if (fault) {
                server.emplace(certificates, *fault);
                server->Start();
                base = server->Url("");
            }
            HostWeb web = MakeWeb();
            const WebRequest request = Send(web, kind, base, file);
            const double seconds = Complete(web, request);
            ASSERT_TRUE(request.IsDone());
            EXPECT_LT(seconds, 8.0) << "bounded by the deadlines";

            const std::string verdict = AppVerdict(kind, request, file);
            EXPECT_FALSE(verdict.empty()) << "the app would have gone ahead";
            if (fault == Fault::Stall || fault == Fault::SlowDrip) {
                EXPECT_TRUE(request.TimedOut()) << request.Error();
            }
            if (fault == Fault::Huge) {
                EXPECT_NE(request.Error().find("too large"), std::string::npos) << request.Error();
            }
            // Nothing half-written where the cache looks; a failed download leaves no file.
            EXPECT_FALSE(fs::exists(cache.Path() / "robot.part"));
            if (request.Failed()) {
                EXPECT_FALSE(fs::exists(file));
            }

            // The client goes on: the next request to a sound server succeeds.
            const WebRequest next = web.Get(good.Url("/AppAPIV6.17/get-marker-info.php"));
            Complete(web, next);
            EXPECT_FALSE(next.Failed()) << next.Error();
            EXPECT_TRUE(ReadMarkerInfo(next.Text()));
        }
    }
}

// A child downloads generation after generation of a bundle to one cache file and is killed at
// a random moment after its first download: the file holds one whole generation, never less,
// and never an older one than the round before.
TEST(DownloadDurability, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    test_support::TempDir dir;
    const fs::path file = dir.Path() / "robot";
    const auto generation = [](int n) {
        return std::string(static_cast<std::size_t>(200000 + n % 977),
                           static_cast<char>('a' + n % 26)) +
               "#" + std::to_string(n);
    };
    std::mt19937 random(11);
    int last = 0;
    for (int round = 0; round < 12; ++round) {
        int downloaded[2];
        ASSERT_EQ(pipe(downloaded), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(downloaded[0]);
            auto certificates = test_support::TestCertificates::Make("durability");
            test_support::TlsTestServer server(certificates);
            std::atomic<int> served{last};
            server.Http().Get("/robot", [&](const httplib::Request&, httplib::Response& response) {
                response.set_content(generation(++served), "application/octet-stream");
            });
            server.Start();
            HostWeb web({.ca_file = certificates.ca_file.string()});
            for (;;) {
                const WebRequest request = web.Download(server.Url("/robot"), file);
                Complete(web, request);
                if (!request.Failed() && downloaded[1] >= 0) {
                    (void)!write(downloaded[1], "d", 1);
                    close(downloaded[1]);
                    downloaded[1] = -1;
                }
            }
        }
        close(downloaded[1]);
        char byte = 0;
        ASSERT_EQ(read(downloaded[0], &byte, 1), 1) << "the child never finished a download";
        close(downloaded[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        const std::string content = ReadFile(file);
        const auto mark = content.rfind('#');
        ASSERT_NE(mark, std::string::npos) << "round " << round;
        const int n = std::stoi(content.substr(mark + 1));
        EXPECT_EQ(content, generation(n)) << "round " << round;
        EXPECT_GT(n, last) << "round " << round;
        last = n;
    }
}

}  // namespace

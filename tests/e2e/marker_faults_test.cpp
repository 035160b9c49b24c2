// Fault runs of the marker pipeline against a real TLS server on loopback: a 500 on marker
// info, a slow marker-info reply, a truncated bundle, and the content server stopped between
// two scans. Each
// drives AppManager's found call as the tracking handlers do, plays frames through the
// runner, and reads the transcript.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/scenario/scenario_runner.h"
#include "content3d/asset_downloader.h"
#include "engine/failure_boundary.h"
#include "platform/host/host_web.h"
#include "scanner/app_manager.h"
#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"
#include "video/cylinder_video_play_manager.h"
#include "video/video_play_manager.h"

namespace app {
namespace {

using test_support::ReadFile;

// Fills in the server's address wherever the marker file has the placeholder. The search starts
// again from the front after each replacement, so content_root must not contain the placeholder
// itself, or the loop would not end.
std::string DemoMarker(const std::string& name, const std::string& content_root) {
    std::string body = ReadFile(DemoFolder() / "tenant/markers" / (name + ".json"));
    const std::string placeholder = "{{content_server}}";
    for (auto at = body.find(placeholder); at != std::string::npos; at = body.find(placeholder))
        body.replace(at, placeholder.size(), content_root);
    return body;
}

// Chooses how the fixture's marker-info route answers: the demo marker at once, a 500 with an
// empty object, or the demo marker after 1.2 s.
enum class MarkerMode { Ok, ServerError, Slow };

// The app on the real web client against `settings`, with the runner's clock.
class PipelineRun {
  public:
    // Takes the settings by value, so the private data folder set here does not reach the caller's
    // copy. The short wait plays the first frames before the video controllers are looked for in
    // the active scene.
    explicit PipelineRun(platform::Settings settings) : web_({.ca_file = settings.ca_file}) {
        settings.data_dir = data_.Path().string();
        world_ = std::make_unique<AppWorld>(settings, &web_);
        runner_ = std::make_unique<ScenarioRunner>(*world_, &web_, transcript);
        Play(R"({"wait": 0.2})");
        EnsureVideoControllers();
    }

    // Takes the steps as comma-separated JSON objects without the enclosing brackets. Calls build
    // on each other: the world, its clock and the transcript carry on from the last one.
    RunResult Play(const std::string& steps) {
        return runner_->Run(ParseScenario(R"({"name": "pipeline", "steps": [)" + steps + "]}"));
    }
    // What a device-database target's found event does (inside the failure boundary, as the
    // tracker's handlers run).
    void Find(const std::string& page) {
        engine::Guarded("AppManager", "OnTrackingDeviceDBFound",
                        [&page] { AppManager::Instance->OnTrackingDeviceDBFound(page, false); });
    }
    std::string Text() const { return transcript.Render(TranscriptFormat::Text); }
    // Collects the marker-info replies written so far, failed ones included. The list does not
    // grow with the transcript, so the tests call this again after playing more frames.
    std::vector<const TranscriptEvent*> MarkerReplies() const {
        std::vector<const TranscriptEvent*> found;
        for (const auto* event : transcript.OfKind("reply")) {
            if (event->text.find("get-marker-info.php") != std::string::npos)
                found.push_back(event);
        }
        return found;
    }

    Transcript transcript;

  private:
    // The pipeline asks the video controllers whether they are busy; scenes that do not build
    // them yet get plain ones.
    void EnsureVideoControllers() {
        engine::Scene& scene = world_->runtime.scenes().ActiveScene();
        // Each controller is looked up on its own, so a scene that already has one of them does
        // not get a second.
        if (!VideoPlayManager::Instance.TryGet())
            scene.CreateGameObject("VideoPlayerManager").AddComponent<VideoPlayManager>();
        if (!CylinderVideoPlayManager::Instance.TryGet())
            scene.CreateGameObject("CylinderVideoPlayManager")
                .AddComponent<CylinderVideoPlayManager>();
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // runner goes before the world, the world before the web client, and all of them before the
    // transcript above, which the runner was given.
    test_support::TempDir data_;
    platform::HostWeb web_;
    std::unique_ptr<AppWorld> world_;
    std::unique_ptr<ScenarioRunner> runner_;
};

// Serves marker info and one asset bundle from a local TLS server whose faults a test can switch
// while it runs. The handlers run on the server's threads, so the switches and counters they share
// with the test are atomic.
class MarkerFaults : public testing::Test {
  protected:
    MarkerFaults()
        : certificates(test_support::TestCertificates::Make("faults")), server(certificates) {
        // The leading .* accepts any path in front of the script name, including the doubled slash
        // that the app's requests carry.
        server.Http().Get(R"(.*get-marker-info\.php)", [this](const httplib::Request& request,
                                                              httplib::Response& response) {
            // Counted before the mode is looked at, so requests that end in a 500 are included.
            ++marker_requests;
            if (mode == MarkerMode::ServerError) {
                response.status = 500;
                response.set_content("{}", "application/json");
                return;
            }
            if (mode == MarkerMode::Slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            // Addresses inside the marker point back to this server, which is how the app comes to
            // ask for the bundle below.
            response.set_content(
                DemoMarker(request.get_param_value("marker_name"), server.Url("/")),
                "application/json");
        });
        server.Http().Get("/assetbundle_android/robot3d", [this](const httplib::Request&,
                                                                 httplib::Response& response) {
            ++bundle_requests;
            std::string bundle = ReadFile(DemoFolder() / "tenant/assetbundle_android/robot3d");
            // The half bundle goes out as an ordinary complete reply with status 200, so the
            // damage shows only when the app tries to open it.
            if (truncate_bundle)
                bundle.resize(bundle.size() / 2);
            response.set_content(bundle, "application/octet-stream");
        });
        server.Start();
    }

    // The content address ends in a slash and the app adds a path that begins with one, which
    // gives the "//AppAPIV6.17" in the URL expected below.
    platform::Settings Settings() const {
        platform::Settings settings = platform::Settings::Defaults();
        settings.content_server = server.Url("/");
        settings.share_host = server.Url("");
        settings.account_api = server.Url("/api/");
        settings.account_site = server.Url("");
        settings.probe_url = server.Url("/generate_204");
        settings.ca_file = certificates.ca_file.string();
        return settings;
    }

    // Must stay ahead of the server, which the constructor builds from it.
    test_support::TestCertificates certificates;
    test_support::TlsTestServer server;
    std::atomic<MarkerMode> mode{MarkerMode::Ok};
    std::atomic<int> marker_requests{0};
    std::atomic<bool> truncate_bundle{false};
    std::atomic<int> bundle_requests{0};
};

TEST_F(MarkerFaults, A500OnMarkerInfoIsLoggedAndTheNextScanAsksAgain) {
    mode = MarkerMode::ServerError;
    PipelineRun run(Settings());
    run.Find("robot_3d");
    const std::string marker_url = server.Url(
        "//AppAPIV6.17/get-marker-info.php?marker_name=robot_3d"
        "&ud_id=sim-device-0001&rebrand_id=Lumora&lat=0&long=0&t=");
    EXPECT_TRUE(run.Play(R"({"wait": 0.5},
        {"expect": {"request": ")" +
                         marker_url + R"("}},
        {"expect": {"log": "HTTP/1.1 500 Internal Server Error"}})")
                    .Passed())
        << run.Text();
    // Exactly one reply after half a second: the app does not repeat a failed marker request by
    // itself. The second one comes from the second scan.
    ASSERT_EQ(run.MarkerReplies().size(), 1u);
    EXPECT_EQ(run.MarkerReplies()[0]->fields.at("status"), 500);

    mode = MarkerMode::Ok;
    run.Find("robot_3d");
    run.Play(R"({"wait": 0.5})");
    ASSERT_EQ(run.MarkerReplies().size(), 2u) << run.Text();
    EXPECT_EQ(run.MarkerReplies()[1]->fields.at("status"), 200);
    EXPECT_EQ(marker_requests.load(), 2);
}

TEST_F(MarkerFaults, ASlowReplyTakesRealTimeButNoVirtualTime) {
    mode = MarkerMode::Slow;
    PipelineRun run(Settings());
    run.Find("robot_3d");
    // Taken just before the frames are played. Three frames of virtual time last at least 1.2 s of
    // real time, because the run waits for the reply.
    const auto started = std::chrono::steady_clock::now();
    run.Play(R"({"wait": 0.05})");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
    ASSERT_EQ(run.MarkerReplies().size(), 1u) << run.Text();
    const TranscriptEvent* reply = run.MarkerReplies()[0];
    EXPECT_EQ(reply->fields.at("status"), 200);
    // The reply is written at the time of the frame that sent the request; the app reads the
    // body (and logs it) in the very next frame.
    const TranscriptEvent* request = nullptr;
    // Pairs the request with its reply by id, so that their two times can be compared.
    for (const auto* event : run.transcript.OfKind("request")) {
        if (event->fields.at("id") == reply->fields.at("id"))
            request = event;
    }
    ASSERT_NE(request, nullptr);
    EXPECT_DOUBLE_EQ(reply->t, request->t);
    const TranscriptEvent* body_line = nullptr;
    for (const auto* event : run.transcript.OfKind("log")) {
        // Keeps the first log line that holds the marker's body, in case later lines repeat it.
        if (event->text.find("\"assets_name\": \"robot_3d\"") != std::string::npos && !body_line)
            body_line = event;
    }
    ASSERT_NE(body_line, nullptr) << run.Text();
    // One frame at 60 frames a second, about 16.7 ms; the tolerance covers only rounding.
    EXPECT_NEAR(body_line->t, reply->t + 1.0 / 60.0, 1e-9);
}

TEST_F(MarkerFaults, ATruncatedBundleIsFetchedAgainUpToTheLimitAndNoModelAppears) {
    truncate_bundle = true;
    PipelineRun run(Settings());
    run.Find("robot_3d");
    run.Play(R"({"wait": 2.0})");
    // Each fetch brings half a bundle and each open fails, so the number of requests equals the
    // limit: fewer would mean giving up early, more that the limit does not hold.
    EXPECT_EQ(bundle_requests.load(), AssetDownloader::kMaxFailedOpens) << run.Text();
    EXPECT_TRUE(run.Play(R"({"expect": {"no_log": "btn1 FOUND"}},
                            {"expect": {"inactive": "panel_Progress"}})")
                    .Passed())
        << run.Text();

    // Whole again: the next scan of the page gets its model.
    truncate_bundle = false;
    // The failed opens of the first scan must not count against this one, or the whole bundle
    // would not be fetched.
    run.Find("robot_3d");
    EXPECT_TRUE(run.Play(R"({"wait": 2.0}, {"expect": {"log": "btn1 FOUND"}})").Passed())
        << run.Text();
}

// Runs against the real content server instead of the fixture's, since here the server itself has
// to go away between two scans.
TEST(MarkerServerStopped, AScanAfterTheServerStoppedFailsAndTheAppGoesOn) {
    test_support::TempDir server_data;
    auto content = std::make_unique<server::ContentServer>(server::ContentServer::Options{
        .content_dir = DemoFolder() / "tenant", .data_dir = server_data.Path()});
    content->Start();
    PipelineRun run(SettingsFor(*content));
    // This first scan has to succeed, so that the later failure can be put down to the stopped
    // server.
    run.Find("robot_3d");
    run.Play(R"({"wait": 0.5})");
    content->Stop();
    run.Find("page_video_loop");
    // The scene check shows that the app is still playing frames in the scanner after the failed
    // request.
    const RunResult after = run.Play(R"({"wait": 0.5}, {"expect": {"scene": "Main"}})");
    EXPECT_TRUE(after.Passed()) << run.Text();
    auto replies = run.MarkerReplies();
    ASSERT_EQ(replies.size(), 2u) << run.Text();
    EXPECT_EQ(replies[0]->fields.at("status"), 200);
    // With no server there is no HTTP status to read; the reply event is still written, marked as
    // failed.
    EXPECT_EQ(replies[1]->fields.at("failed"), true);
    EXPECT_NE(replies[1]->text.find("marker_name=page_video_loop"), std::string::npos);
}

}  // namespace
}  // namespace app

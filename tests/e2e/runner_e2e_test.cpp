// The runner with the real web client over TLS on loopback: the demo scenarios against the
// demo tenant's content server, and how real requests meet the virtual clock — a reply lands
// in the frame after the one that sent it however slow the server is, the same scenario
// prints the same transcript twice, a stopped server is a failed reply and the run goes on,
// and a server the CA file does not vouch for is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/commands.h"
#include "app/scenario/scenario_runner.h"
#include "app/scenario/scenario_session.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/text.h"
#include "engine/ui/text.h"
#include "platform/host/host_web.h"
#include "scenes/bind.h"
#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A control that fetches one URL and shows the reply's status ("200") or "failed".
class Fetcher : public engine::Component {
  public:
    void Fetch() { StartCoroutine(FetchRoutine(url)); }
    // The address is taken by value, so the coroutine keeps its own copy while it is suspended. It
    // resumes in the frame in which the reply lands, and that is when the text changes.
    engine::Routine FetchRoutine(std::string address) {
        auto request = Service<platform::Web>().Get(address);
        co_await request;
        // Only a request that got no HTTP answer shows "failed"; an error status such as 404 would
        // show as its number.
        result->SetText(request.TransportFailed() ? "failed" : std::to_string(request.Status()));
    }
    std::string url;
    engine::Ref<engine::ui::Text> result;
};

// A control that loads one video into the player and logs its ready event.
class VideoLoader : public engine::Component {
  public:
    void Awake() override {
        ready_ = Service<platform::VideoPlayer>().Ready().Add(
            [] { engine::Log("loader: video ready"); });
    }
    void Load() {
        engine::Log("loader: load");
        Service<platform::VideoPlayer>().Load(url);
    }
    std::string url;

  private:
    engine::Subscription ready_;
};

// The app with the real web client, a fetch control added to its scanner scene.
struct RealWorld {
    RealWorld(const std::string& url, const std::string& ca_file,
              const std::string& video_player = "sim")
        : web({.ca_file = ca_file}) {
        platform::Settings settings = platform::Settings::Defaults();
        settings.data_dir = data.Path().string();
        settings.ca_file = ca_file;
        settings.video_player = video_player;
        world = std::make_unique<AppWorld>(settings, &web);
        world->Start();
        engine::Scene& scene = world->runtime.scenes().ActiveScene();
        engine::GameObject& object = scene.CreateGameObject("btnFetch");
        auto& fetcher = object.AddComponent<Fetcher>();
        fetcher.url = url;
        scenes::Bind(fetcher.result,
                     scene.CreateGameObject("txtResult").AddComponent<engine::ui::Text>(),
                     "Fetcher.result");
        scenes::BindClick(object, "Fetcher.Fetch",
                          [f = engine::Ref<Fetcher>(fetcher)] { f->Fetch(); });
        engine::GameObject& load = scene.CreateGameObject("btnLoadVideo");
        auto& loader = load.AddComponent<VideoLoader>();
        loader.url = url;
        scenes::BindClick(load, "VideoLoader.Load",
                          [l = engine::Ref<VideoLoader>(loader)] { l->Load(); });
    }
    RunResult Play(const std::string& steps, RunnerOptions options = {}) {
        if (!runner)
            runner = std::make_unique<ScenarioRunner>(*world, &web, transcript, options);
        return runner->Run(ParseScenario(R"({"name": "fetch", "steps": [)" + steps + "]}"));
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // runner goes before the world, transcript and web client it was given, and the world before
    // the client and the data folder it uses.
    test_support::TempDir data;
    platform::HostWeb web;
    Transcript transcript;
    std::unique_ptr<AppWorld> world;
    std::unique_ptr<ScenarioRunner> runner;
};

// Gives the time of the first event of the kind, or -1 if there is none.
double TimeOf(const Transcript& transcript, const std::string& kind) {
    auto events = transcript.OfKind(kind);
    return events.empty() ? -1.0 : events.front()->t;
}

// Without a device_id setting the phone's id is made once and kept in the data folder: a kept
// folder sends the same id run after run, a fresh one a new id. The server sees it in the push
// registration, and the scenario's {{device_id}} reads it.
TEST(RunnerEndToEnd, ThePhonesIdIsMadeOnceAndKeptInTheDataFolder) {
    DemoServer demo;
    server::ContentServer& content = demo.content;
    const Scenario scenario = ParseScenario(R"({"name": "id", "steps": [
        {"push_token": "tok-1"}, {"wait": 1.0},
        {"expect": {"request": "{{content_server}}AppAPIV6.17/set-device-token.php?device_uid={{device_id}}&device_token=tok-1"}}]})");
    // The id the server was sent in the one run of `settings`.
    auto sent_id = [&](platform::Settings settings) {
        Transcript transcript;
        EXPECT_TRUE(PlayScenario(scenario, std::move(settings), transcript).Passed())
            << transcript.Render(TranscriptFormat::Text);
        for (const auto* request : transcript.OfKind("request")) {
            const std::string url = request->fields.at("url");
            const std::string key = "device_uid=";
            if (const auto at = url.find(key); at != std::string::npos)
                return url.substr(at + key.size(), url.find('&', at) - at - key.size());
        }
        return std::string();
    };
    test_support::TempDir kept;
    platform::Settings settings = SettingsFor(content);
    settings.data_dir = kept.Path().string();
    const std::string id = sent_id(settings);
    EXPECT_EQ(id.size(), 32u) << id;
    EXPECT_NE(id, "sim-device-0001");
    EXPECT_EQ(sent_id(settings), id);
    std::ifstream stored(kept.Path() / "device_id");
    std::string stored_id;
    std::getline(stored, stored_id);
    EXPECT_EQ(stored_id, id);
    const std::string fresh = sent_id(SettingsFor(content));  // a temporary folder
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_NE(fresh, id);
}

TEST(RunnerEndToEnd, DemoScenariosPassOverTlsAndPrintTheSameTranscriptTwice) {
    DemoServer demo;
    server::ContentServer& content = demo.content;
    // A phone of its own each run: the server's cloud rate limit runs on the wall clock per
    // device, so a second run as the same phone could find its bucket still drained by the
    // first. The transcripts are compared with the phone's id put back to one name.
    platform::Settings settings = SettingsFor(content);
    std::string first;
    for (int run = 0; run < 2; ++run) {
        settings.device_id = "e2e-phone-000" + std::to_string(run + 1);
        Transcript transcript;
        const SuiteResult suite = PlayFolder(DemoFolder() / "scenarios", settings, transcript);
        EXPECT_GT(suite.scenarios, 0);
        std::string failures;
        for (const auto& outcome : suite.outcomes)
            failures += outcome.passed ? "" : OutcomeLine(outcome) + "\n";
        EXPECT_TRUE(suite.Passed()) << failures << transcript.Render(TranscriptFormat::Text);
        EXPECT_FALSE(transcript.OfKind("request").empty());
        std::string rendered = transcript.Render(TranscriptFormat::Json);
        EXPECT_NE(rendered.find(settings.device_id), std::string::npos);
        engine::ReplaceAll(rendered, settings.device_id, "e2e-phone");
        if (run == 0)
            first = rendered;
        else
            EXPECT_EQ(rendered, first);
    }
}

// A request that outlasts the run's real-time budget costs the run that budget once: the
// frames after it go on without waiting, with one error event.
TEST(RunnerEndToEnd, ARequestPastTheRunsWaitCostsItOnceNotEveryFrame) {
    auto certificates = test_support::TestCertificates::Make("stuck");
    test_support::TlsTestServer server(certificates);
    server.Http().Get("/stuck", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        response.set_content("late", "text/plain");
    });
    server.Start();
    RealWorld real(server.Url("/stuck"), certificates.ca_file.string());
    const auto started = std::chrono::steady_clock::now();
    (void)real.Play(R"({"tap": "btnFetch"}, {"wait": 0.1}, {"wait": 0.1}, {"wait": 0.1})",
                    {.max_real_wait_seconds = 0.5});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took.count(), 2.0);  // once 0.5 s, not 0.5 s for each of the run's frames
    EXPECT_EQ(real.transcript.OfKind("error").size(), 1u)
        << real.transcript.Render(TranscriptFormat::Text);
}

TEST(RunnerEndToEnd, ASlowReplyLandsInTheNextFrameAndTheTranscriptRepeats) {
    auto certificates = test_support::TestCertificates::Make("slow");
    test_support::TlsTestServer server(certificates);
    server.Http().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        // 400 ms is 24 frames of 1/60 s, while the scenario waits only 0.02 s, just over one
        // frame. The expectation can hold only if the virtual clock stands still until the reply
        // is in.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        response.set_content("late", "text/plain");
    });
    server.Start();
    std::string first_run;
    for (int run = 0; run < 2; ++run) {
        // Each run gets a new app with its own folder and transcript. The server stays, so the
        // address, port included, is the same in both transcripts.
        RealWorld real(server.Url("/slow"), certificates.ca_file.string());
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = real.Play(R"(
            {"tap": "btnFetch"},
            {"wait": 0.02},
            {"expect": {"text": "Fetcher.result", "equals": "200"}})");
        EXPECT_TRUE(result.Passed()) << real.transcript.Render(TranscriptFormat::Text);
        // Real time did pass: this shows that the reply was waited for and not made up.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
        // Sent between frames, answered before the next frame, shown in that frame.
        const double sent = TimeOf(real.transcript, "request");
        EXPECT_DOUBLE_EQ(TimeOf(real.transcript, "reply"), sent);
        std::vector<const TranscriptEvent*> texts;
        // The app's own scene may write texts too, so only those of the added control are kept.
        for (const auto* text : real.transcript.OfKind("text")) {
            if (text->fields.at("object") == "txtResult")
                texts.push_back(text);
        }
        ASSERT_EQ(texts.size(), 1u);
        // One frame later: a request sent at 2.0 s shows its result at about 2.0167 s. The
        // tolerance is only for rounding in the added-up frame times.
        EXPECT_NEAR(texts.front()->t, sent + 1.0 / 60.0, 1e-9);
        const std::string rendered = real.transcript.Render(TranscriptFormat::Text);
        if (run == 0)
            first_run = rendered;
        else
            EXPECT_EQ(rendered, first_run);
    }
}

TEST(RunnerEndToEnd, AStoppedServerIsAFailedReplyAndTheRunGoesOn) {
    test_support::TempDir server_data;
    auto content = std::make_unique<server::ContentServer>(server::ContentServer::Options{
        .content_dir = DemoFolder() / "tenant", .data_dir = server_data.Path()});
    content->Start();
    // The probe address answers 204 with no body, which sets its result apart from an ordinary
    // 200.
    RealWorld real(content->ProbeUrl(), content->CaFile().string());
    EXPECT_TRUE(real.Play(R"({"tap": "btnFetch"}, {"wait": 0.05},
                             {"expect": {"text": "Fetcher.result", "equals": "204"}})")
                    .Passed());
    // The server stops between two plays of one world. The text still reads "204" at that point,
    // so the next expectation needs a second reply that really failed.
    content->Stop();
    const RunResult after = real.Play(R"({"tap": "btnFetch"}, {"wait": 0.05},
                                         {"expect": {"text": "Fetcher.result", "equals": "failed"}})");
    EXPECT_TRUE(after.Passed()) << real.transcript.Render(TranscriptFormat::Text);
    std::vector<const TranscriptEvent*> replies;
    for (const auto* reply : real.transcript.OfKind("reply")) {
        // Stopping did not destroy the server object, so it can still be asked for its address.
        if (reply->fields.at("url") == content->ProbeUrl())
            replies.push_back(reply);
    }
    ASSERT_EQ(replies.size(), 2u);
    // The replies stand in the order they came: an answered one is told by its status, the one
    // after the stop by its failed field.
    EXPECT_EQ(replies[0]->fields.at("status"), 204);
    EXPECT_EQ(replies[1]->fields.at("failed"), true);
}

TEST(RunnerEndToEnd, RefusesAServerTheCaFileDoesNotVouchFor) {
    auto trusted = test_support::TestCertificates::Make("trusted");
    auto other = test_support::TestCertificates::Make("other");
    // The server shows a certificate from one set while the client is given the CA file of the
    // other. The handler would answer normally, so "failed" means the connection was refused
    // before any reply.
    test_support::TlsTestServer server(other);
    server.Http().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    server.Start();
    RealWorld real(server.Url("/x"), trusted.ca_file.string());
    const RunResult result = real.Play(R"({"tap": "btnFetch"}, {"wait": 0.05},
                                          {"expect": {"text": "Fetcher.result", "equals": "failed"}})");
    EXPECT_TRUE(result.Passed()) << real.transcript.Render(TranscriptFormat::Text);
}

// With the real player a load is waited for like a request: its ready event lands in the
// frame after the load however long decoding takes, and the simulated player's video steps
// are refused, saying why.
TEST(RunnerEndToEnd, RealVideoPlayerIsReadyInTheFrameAfterTheLoadAndRefusesVideoSteps) {
    DemoServer demo;
    server::ContentServer& content = demo.content;
    const std::string video = content.ContentServerUrl() + "Video/page_video_loop.mp4";
    for (int run = 0; run < 2; ++run) {
        RealWorld real(video, content.CaFile().string(), "ffmpeg");
        const RunResult result = real.Play(R"(
            {"tap": "btnLoadVideo"},
            {"wait": 0.05},
            {"expect": {"log": "loader: video ready"}},
            {"video": {"url": "https://x/Video/a.mp4"}},
            {"never_loads": "https://x/Video/b.mp4"})");
        EXPECT_EQ(result.errors, 2) << real.transcript.Render(TranscriptFormat::Text);
        EXPECT_EQ(result.failed, 0) << real.transcript.Render(TranscriptFormat::Text);
        const std::string text = real.transcript.Render(TranscriptFormat::Text);
        EXPECT_NE(text.find("video steps script the simulated video player; this run decodes "
                            "its videos for real (settings video_player \"ffmpeg\")"),
                  std::string::npos)
            << text;
        double load_at = -1.0, ready_at = -1.0;
        for (const auto* line : real.transcript.OfKind("log")) {
            if (line->text == "loader: load")
                load_at = line->t;
            if (line->text == "loader: video ready")
                ready_at = line->t;
        }
        ASSERT_GE(load_at, 0.0) << text;
        EXPECT_NEAR(ready_at, load_at + 1.0 / 60.0, 1e-9) << text;
    }
}

// Replaces what the file held before. The stream is a temporary, so the text is flushed and the
// file closed when the statement ends, before a command reads it.
void WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

TEST(RunnerEndToEnd, RunCommandExitsByTheExpectationsAndRefusesBadFiles) {
    test_support::TempDir dir;
    server::ContentServer content(
        {.content_dir = DemoFolder() / "tenant", .data_dir = dir.Path() / "server"});
    content.Start();
    const nlohmann::json settings = {{"content_server", content.ContentServerUrl()},
                                     {"share_host", content.ShareHost()},
                                     {"account_api", content.AccountApiUrl()},
                                     {"account_site", content.AccountSiteUrl()},
                                     {"probe_url", content.ProbeUrl()},
                                     {"ca_file", content.CaFile().string()}};
    WriteFile(dir.Path() / "settings.json", settings.dump());
    WriteFile(dir.Path() / "holds.json", R"({"steps": [{"wait": 0.5},
        {"expect": {"request": ")" + content.ShareHost() +
                                             R"(/Shared/Rebrand/Lumora/getTimeStamp.php"}}]})");
    WriteFile(dir.Path() / "fails.json", R"({"steps": [{"expect": {"scene": "GroundPlane"}}]})");
    WriteFile(dir.Path() / "bad.json", R"({"steps": [{"wait": 1}, {"tap": 3}]})");
    const auto run = [&dir](const std::string& scenario,
                            TranscriptFormat format = TranscriptFormat::Text) {
        RunOptions options;
        options.scenario = dir.Path() / scenario;
        options.settings_file = (dir.Path() / "settings.json").string();
        options.format = format;
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCommand(options, out, err);
        return std::make_tuple(status, out.str(), err.str());
    };
    auto [holds, holds_out, holds_err] = run("holds.json", TranscriptFormat::Json);
    EXPECT_EQ(holds, 0) << holds_out << holds_err;
    std::istringstream lines(holds_out);
    for (std::string line; std::getline(lines, line);) {
        const auto event = nlohmann::json::parse(line);
        EXPECT_TRUE(event.contains("t") && event.contains("kind")) << line;
    }
    EXPECT_EQ(std::get<0>(run("fails.json")), 1);
    auto [bad, bad_out, bad_err] = run("bad.json");
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(bad_out, "");
    EXPECT_NE(bad_err.find("bad.json: step 2 (\"tap\")"), std::string::npos) << bad_err;
    WriteFile(dir.Path() / "settings.json", R"({"content_server": "http://plain/"})");
    EXPECT_EQ(std::get<0>(run("holds.json")), 2);
}

}  // namespace
}  // namespace app

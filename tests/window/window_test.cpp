// The reader's app in a real window under a virtual display: started on a recorded camera feed
// of a demo page against the in-process content server, clicked with xdotool, looked at
// through the app's own screenshots (the PNG and the list of controls and texts it shows),
// and listened to through SDL's "disk" sound driver.
// Skipped only when no display server can be started.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "devdb/device_database.h"
#include "tests/support/files.h"
#include "tests/support/missing_dependency.h"
#include "tests/support/tls_test_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test_support::ReadFile;

const fs::path kBinaries = LUMORA_BINARY_DIR;
const fs::path kSource = LUMORA_SOURCE_DIR;

// A child process with extra environment and its output in files; killed when it goes away.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
          const fs::path& output, int pass_fd = -1) {
        std::vector<std::string> env(extra_env);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (pass_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits for the child to end by itself; its exit status, or -1 after `limit`.
    int Wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        if (Wait(5s) == -1 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

int RunToEnd(const std::vector<std::string>& argv, const fs::path& output,
             const std::vector<std::string>& env = {}) {
    Child child(argv, env, output);
    return child.Started() ? child.Wait(60s) : -1;
}

// A virtual X display; empty name when none can be started.
struct VirtualDisplay {
    std::unique_ptr<Child> server;
    std::string name;

    explicit VirtualDisplay(const fs::path& log) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        server = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "600x1000x24",
                                     "-nolisten", "tcp"},
            std::vector<std::string>{}, log, fds[1]);
        close(fds[1]);
        if (server->Started()) {
            std::string number;
            char c = 0;
            while (read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            if (!number.empty())
                name = ":" + number;
        }
        close(fds[0]);
    }
};

// The demo device database's picture of a page, as a PNG the feed maker can print.
void WritePagePicture(const std::string& page, const fs::path& png) {
    auto load = devdb::LoadDeviceDatabase(kSource / "demo/tenant/share/KorvexDeviceData.xml");
    ASSERT_TRUE(load.Ok()) << load.Error();
    for (const auto& target : load.Targets()) {
        if (target.name != page)
            continue;
        cv::Mat grey(static_cast<int>(target.picture.height),
                     static_cast<int>(target.picture.width), CV_8UC1,
                     const_cast<std::uint8_t*>(target.picture.pixels.data()));
        ASSERT_TRUE(cv::imwrite(png.string(), grey));
        return;
    }
    FAIL() << "no page " << page;
}

// The box of the rows and columns of `picture` in which more than `share` of the pixels are
// within `tolerance` of `bgr` on every channel: where a plain region of that colour stands.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool Found() const { return left >= 0 && top >= 0; }
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};
Box RegionOf(const cv::Mat& picture, cv::Vec3b bgr, int tolerance, double share) {
    const cv::Scalar colour(bgr[0], bgr[1], bgr[2]);
    const cv::Scalar reach(tolerance, tolerance, tolerance);
    cv::Mat near;
    cv::inRange(picture, colour - reach, colour + reach, near);
    near /= 255;
    // The first and last line (row or column) in which more than `share` of the pixels match.
    const auto span = [&](int dimension, int& first, int& last) {
        cv::Mat counts;
        cv::reduce(near, counts, dimension, cv::REDUCE_SUM, CV_32S);
        const double needed = share * (dimension == 1 ? picture.cols : picture.rows);
        for (int i = 0; i < static_cast<int>(counts.total()); ++i) {
            if (counts.at<int>(i) > needed) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
    };
    Box box;
    span(1, box.top, box.bottom);
    span(0, box.left, box.right);
    return box;
}

class WindowApp : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = std::make_unique<VirtualDisplay>(dir_.Path() / "xvfb.log");
        if (display_->name.empty())
            LUMORA_MISSING_DEPENDENCY("Xvfb (no virtual display server could be started)");
        MakeFeed();
        app_ = std::make_unique<Child>(
            std::vector<std::string>{(kBinaries / "lumora").string(), "app", "--camera",
                                     "file:" + (dir_.Path() / "feed.mp4").string(), "--screenshots",
                                     (dir_.Path() / "shots").string(), "--quit-after", "90",
                                     "--verbose"},
            Env(), dir_.Path() / "app.log");
        ASSERT_TRUE(app_->Started());
    }

    // LUMORA_TEST_PICTURES=DIR keeps the screenshots, the log and the sound for a look.
    void TearDown() override {
        if (app_)
            app_->Stop();
        if (const char* keep = std::getenv("LUMORA_TEST_PICTURES");
            keep && fs::exists(dir_.Path() / "shots"))
            fs::copy(dir_.Path() / "shots", keep,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (const char* keep = std::getenv("LUMORA_TEST_PICTURES"); keep) {
            fs::copy(dir_.Path() / "app.log", fs::path(keep) / "app.log",
                     fs::copy_options::overwrite_existing);
            if (fs::exists(dir_.Path() / "sound.raw"))
                fs::copy(dir_.Path() / "sound.raw", fs::path(keep) / "sound.raw",
                         fs::copy_options::overwrite_existing);
        }
    }

    std::vector<std::string> Env() const {
        return {"DISPLAY=" + display_->name, "XDG_DATA_HOME=" + (dir_.Path() / "home").string(),
                "LUMORA_SOURCE_DIR=" + kSource.string(),
                // SDL's "disk" sound driver writes what the app plays, at real time.
                "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir_.Path() / "sound.raw").string(),
                // Mesa keeps a few allocations to the end of the process.
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    void MakeFeed() {
        WritePagePicture("page_video_loop", dir_.Path() / "page.png");
        const json script = {{"width", 480},
                             {"height", 360},
                             {"fps", 10},
                             {"seconds", 2},
                             {"fov", 60},
                             {"seed", 1},
                             {"noise", 1},
                             {"pages",
                              {{{"name", "page_video_loop"},
                                {"picture", "page.png"},
                                {"size", {20, 28.28}},  // as the device database prints it
                                {"keys",
                                 {{{"t", 0}, {"x", 0}, {"y", 0}, {"z", 38}},
                                  {{"t", 2}, {"x", 0}, {"y", 0}, {"z", 38}}}}}}}};
        std::ofstream(dir_.Path() / "feed.json") << script.dump();
        ASSERT_EQ(
            RunToEnd({(kBinaries / "lumora-make-camera-feed").string(),
                      (dir_.Path() / "feed.json").string(), (dir_.Path() / "feed.mp4").string(),
                      (dir_.Path() / "truth.jsonl").string()},
                     dir_.Path() / "feed.log"),
            0)
            << ReadFile(dir_.Path() / "feed.log");
    }

    // Asks the app for a screenshot and reads what it lists; null after 20 s without one.
    json Shot() {
        ++shots_;
        kill(app_->Pid(), SIGUSR1);
        const fs::path list = dir_.Path() / "shots" / ("shot-" + std::to_string(shots_) + ".json");
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(list)) {
            if (std::chrono::steady_clock::now() > deadline)
                return nullptr;
            std::this_thread::sleep_for(20ms);
        }
        return json::parse(ReadFile(list));
    }
    fs::path LastPicture() const {
        return dir_.Path() / "shots" / ("shot-" + std::to_string(shots_) + ".png");
    }

    // Screenshots until `seen` holds for one (20 s at most); that shot's list, or null.
    template <class Seen>
    json ShotWhen(Seen seen) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            json shown = Shot();
            if (shown.is_null())
                return nullptr;
            if (seen(shown))
                return shown;
            std::this_thread::sleep_for(200ms);
        }
        return nullptr;
    }

    static const json* ControlLabelled(const json& shown, const std::string& label) {
        for (const json& control : shown.at("controls")) {
            if (control.at("label") == label)
                return &control;
        }
        return nullptr;
    }
    static bool ShowsText(const json& shown, const std::string& text) {
        for (const json& t : shown.at("texts")) {
            if (t.get<std::string>().find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    void Click(const json& control) {
        const int x =
            static_cast<int>(control.at("x").get<float>() + control.at("width").get<float>() / 2);
        const int y =
            static_cast<int>(control.at("y").get<float>() + control.at("height").get<float>() / 2);
        ASSERT_EQ(RunToEnd({"xdotool", "search", "--sync", "--name", "Lumora", "mousemove",
                            "--window", "%1", std::to_string(x), std::to_string(y), "click", "1"},
                           dir_.Path() / "xdotool.log", {"DISPLAY=" + display_->name}),
                  0)
            << ReadFile(dir_.Path() / "xdotool.log");
    }

    // Waits for the app's log to hold `line` (20 s at most).
    bool LogShows(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (ReadFile(dir_.Path() / "app.log").find(line) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    std::string AppLog() { return ReadFile(dir_.Path() / "app.log"); }

    // The pitch of what the app played in its newest second (48 kHz stereo, 16-bit), from
    // the middle one of the periods between its rising crossings (a loaded machine's slow
    // frames leave gaps in it); 0 while it holds too little sound (20 s at most).
    double PitchPlayed() {
        constexpr std::size_t kFrames = 48000;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string raw = ReadFile(dir_.Path() / "sound.raw");
            const std::size_t frames = raw.size() / 4;
            std::vector<std::size_t> periods;
            std::int16_t before = 0;
            std::size_t last_rise = 0;
            for (std::size_t i = frames > kFrames ? frames - kFrames : 0; i < frames; ++i) {
                std::int16_t left = 0;
                std::memcpy(&left, raw.data() + i * 4, 2);
                if (before < 0 && left >= 0 && left - before > 20) {  // silence is all 0
                    if (last_rise != 0 && i - last_rise < 480)        // within 10 ms
                        periods.push_back(i - last_rise);
                    last_rise = i;
                }
                before = left;
            }
            if (periods.size() >= 30) {
                const auto middle =
                    periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
                std::nth_element(periods.begin(), middle, periods.end());
                return 48000.0 / static_cast<double>(*middle);
            }
            std::this_thread::sleep_for(100ms);
        }
        return 0.0;
    }

    test_support::TempDir dir_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<Child> app_;
    int shots_ = 0;
};

TEST_F(WindowApp, MainMenuThenAVideoOnThePageThenTheSideMenuThenAPush) {
    // The main menu comes first (screenshots are asked for once the app has said where its
    // server is: it then listens for the asking signal).
    ASSERT_TRUE(LogShows("content server")) << AppLog();
    json shown = ShotWhen([](const json& s) { return ControlLabelled(s, "Scan a page"); });
    ASSERT_FALSE(shown.is_null()) << AppLog();
    Click(*ControlLabelled(shown, "Scan a page"));

    // A first start offers the registration form, then the login panel: both are closed.
    for (const char* panel : {"Register", "Log in"}) {
        shown = ShotWhen([&](const json& s) { return ControlLabelled(s, panel); });
        ASSERT_FALSE(shown.is_null()) << AppLog();
        const json* close = nullptr;
        for (const json& control : shown.at("controls"))
            close = control.at("name") == "btnClose" ? &control : close;
        ASSERT_NE(close, nullptr) << shown.dump();
        Click(*close);
        ASSERT_FALSE(ShotWhen([&](const json& s) { return !ControlLabelled(s, panel); }).is_null());
    }

    // The page in the feed is recognised and its video plays on it.
    ASSERT_TRUE(LogShows("OnFirstFrame")) << AppLog();
    // The marker is asked for with this desk's own id, kept in its data folder.
    std::string device_id = ReadFile(dir_.Path() / "home/lumora-ar/device_id");
    while (!device_id.empty() && std::isspace(static_cast<unsigned char>(device_id.back())))
        device_id.pop_back();
    EXPECT_EQ(device_id.size(), 32u) << device_id;
    EXPECT_NE(AppLog().find("ud_id=" + device_id + "&"), std::string::npos) << AppLog();
    shown = Shot();
    ASSERT_FALSE(shown.is_null());
    std::cerr << "video on the page: " << LastPicture() << "\n";
    // In the picture: the white page where the feed holds it, in the middle of the view, and
    // the video (its dark blue ground, 0x203060) across it, inside the page.
    const cv::Mat picture = cv::imread(LastPicture().string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty()) << LastPicture();
    const Box page = RegionOf(picture, {235, 235, 235}, 40, 0.3);
    const Box video = RegionOf(picture, {96, 48, 32}, 20, 0.15);
    ASSERT_TRUE(page.Found()) << LastPicture();
    ASSERT_TRUE(video.Found()) << LastPicture();
    EXPECT_NEAR(page.CentreX(), picture.cols / 2.0, picture.cols * 0.05);
    EXPECT_NEAR(page.CentreY(), picture.rows / 2.0, picture.rows * 0.1);
    EXPECT_GT(page.bottom - page.top, picture.rows * 0.4);
    EXPECT_GE(video.left, page.left - 8);
    EXPECT_LE(video.right, page.right + 8);
    EXPECT_GT(video.top, page.top);
    EXPECT_LT(video.bottom, page.bottom);
    EXPECT_GT(video.right - video.left, (page.right - page.left) * 0.8);
    EXPECT_NEAR(video.CentreY(), page.CentreY(), picture.rows * 0.1);
    // And its sound is heard: the demo videos' 330 Hz tone.
    EXPECT_NEAR(PitchPlayed(), 330.0, 20.0) << AppLog();

    // The side menu opens and its notifications entry opens the list.
    const json* side = nullptr;
    for (const json& control : shown.at("controls"))
        side = control.at("name") == "btnSideMenu" ? &control : side;
    ASSERT_NE(side, nullptr) << shown.dump();
    Click(*side);
    shown = ShotWhen([](const json& s) { return ControlLabelled(s, "Notifications"); });
    ASSERT_FALSE(shown.is_null()) << AppLog();
    Click(*ControlLabelled(shown, "Notifications"));
    shown = ShotWhen([](const json& s) { return ShowsText(s, "Welcome to Lumora"); });
    ASSERT_FALSE(shown.is_null()) << AppLog();
    std::cerr << "notification list: " << LastPicture() << "\n";

    // A push sent with the server's command pops up.
    const std::string log = AppLog();
    const auto at = log.find(", data ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string server_data = log.substr(at + 7, log.find('\n', at) - at - 7);
    ASSERT_TRUE(LogShows("Received Registration Token")) << AppLog();
    std::string token = ReadFile(dir_.Path() / "home/lumora-ar/push-token");
    while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
        token.pop_back();
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(
        RunToEnd({(kBinaries / "lumora-content-server").string(), "push", "--data", server_data,
                  "--token", token, "--title", "Window test", "--body", "A message for the desk",
                  "--data-json", R"({"datetime": "2026-12-24 10:00"})"},
                 dir_.Path() / "push.log"),
        0)
        << ReadFile(dir_.Path() / "push.log");
    shown = ShotWhen([](const json& s) { return ShowsText(s, "A message for the desk"); });
    ASSERT_FALSE(shown.is_null()) << AppLog();
    std::cerr << "push pop-up: " << LastPicture() << "\n";
}

}  // namespace

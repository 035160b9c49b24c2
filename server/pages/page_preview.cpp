#include "server/pages/page_preview.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devdb/device_database.h"
#include "server/cloud/grey_picture.h"
#include "server/pages/device_database_install.h"
#include "server/pages/page_upload.h"
#include "server/pages/png_writer.h"
#include "server/pages/scratch_folder.h"

extern char** environ;

namespace server {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "lumora";
constexpr const char* kFeedMaker = "lumora-make-camera-feed";
constexpr int kFeedSeconds = 4;
constexpr int kFeedFps = 15;
// The reader's run: the scanner opened, the camera started at kCameraAt seconds, then a picture
// of the screen every kShotEvery seconds, kShots in all (the first at step kFirstShotStep).
constexpr double kCameraAt = 3.0;
constexpr double kShotEvery = 0.25;
constexpr int kShots = 12;
constexpr int kFirstShotStep = 8;
// How long after the content showed a picture is taken: a few frames for it to settle.
constexpr double kSettle = 0.2;

// When the run's transcript first says the page's content showed: its video's first frame or
// its model placed (found its tap part or not); a large time when it never did.
double ContentShownAt(const fs::path& transcript) {
    std::ifstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        const bool shown = line.find("log       OnFirstFrame") != std::string::npos ||
                           line.find("log       btn1 FOUND") != std::string::npos ||
                           line.find("log       btn1 NOT FOUND") != std::string::npos;
        if (shown) {
            return std::strtod(line.c_str(), nullptr);
        }
    }
    return 1e9;
}

std::string LastLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

// Runs `program` with `arguments`, its output into `log`; "" when it ran to its end with
// status 0, else what happened.
std::string RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                       const fs::path& log, std::chrono::seconds limit) {
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    // Nothing else the server has open (readers' sockets, the record store) reaches it.
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    // The server blocks its stop signals for the thread that waits for them; the program gets
    // none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        return "cannot run " + program.string() + ": " + std::strerror(spawned);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return "lost " + program.filename().string() + ": " + std::strerror(errno);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return program.filename().string() + " took longer than " +
                   std::to_string(limit.count()) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return "";
    }
    const std::string last = LastLine(log);
    return program.filename().string() + " failed" + (last.empty() ? "" : ": " + last);
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

cv::Mat PublishedPicture(const fs::path& content_dir, const std::string& name) {
    if (!IsPageName(name)) {
        return {};
    }
    std::error_code error;
    const fs::path xml = content_dir / "share" / (std::string(kDeviceDatabaseStem) + ".xml");
    if (fs::exists(xml, error)) {
        const auto loaded = devdb::LoadDeviceDatabase(xml);
        if (loaded) {
            for (const devdb::DeviceTarget& target : loaded.Targets()) {
                if (target.name == name && !target.picture.pixels.empty()) {
                    return cv::Mat(static_cast<int>(target.picture.height),
                                   static_cast<int>(target.picture.width), CV_8U,
                                   const_cast<std::uint8_t*>(target.picture.pixels.data()))
                        .clone();
                }
            }
        }
    }
    const auto description =
        nlohmann::json::parse(ReadBytes(content_dir / "cloud" / (name + ".json")), nullptr, false);
    if (!description.is_object() || !description.contains("picture") ||
        !description["picture"].is_string()) {
        return {};
    }
    const fs::path picture = description["picture"].get<std::string>();
    if (picture.filename() != picture || !IsPageName(picture.stem().string())) {
        return {};
    }
    return DecodeGreyPicture(ReadBytes(content_dir / "cloud" / picture));
}

std::string PreviewUnavailable(const PreviewPrograms& programs) {
    if (programs.programs.empty()) {
        return "previews are not drawn by this server";
    }
    for (const char* program : {kApp, kFeedMaker}) {
        if (::access((programs.programs / program).c_str(), X_OK) != 0) {
            return "previews need the reader's app (" + std::string(program) + " in " +
                   programs.programs.string() + "): install the lumora-ar package";
        }
    }
    return "";
}

std::string RenderPagePreview(const PreviewPrograms& programs, const std::string& name,
                              const cv::Mat& grey, const fs::path& png) {
    if (std::string unavailable = PreviewUnavailable(programs); !unavailable.empty()) {
        return unavailable;
    }
    if (grey.empty()) {
        return "the page has no picture";
    }
    std::error_code made_work;
    fs::create_directories(programs.work_dir, made_work);
    // A folder of its own for one run, removed when done.
    const ScratchFolder run(programs.work_dir, "preview-");
    if (run.Path().empty()) {
        return run.Error();
    }
    const fs::path& at = run.Path();
    WriteText(at / "page.png", PngBytes(grey));
    // The page 20 units wide, lying still in the middle of the camera's view.
    const double height = 20.0 * grey.rows / grey.cols;
    const nlohmann::json pose = {{"x", 0}, {"y", 0}, {"z", 45}};
    nlohmann::json still = nlohmann::json::array();
    for (const int t : {0, kFeedSeconds}) {
        nlohmann::json key = pose;
        key["t"] = t;
        still.push_back(key);
    }
    const nlohmann::json feed = {{"width", 640},
                                 {"height", 480},
                                 {"fps", kFeedFps},
                                 {"seconds", kFeedSeconds},
                                 {"pages",
                                  {{{"name", name},
                                    {"picture", (at / "page.png").string()},
                                    {"size", {20, height}},
                                    {"keys", still}}}}};
    WriteText(at / "feed.json", feed.dump());
    if (std::string failed = RunProgram(programs.programs / kFeedMaker,
                                        {(at / "feed.json").string(), (at / "feed.mp4").string(),
                                         (at / "truth.jsonl").string()},
                                        at / "feed.log", programs.time_limit);
        !failed.empty()) {
        return failed;
    }
    // Pictures every quarter second once the camera runs; the one kept is the first drawn after
    // the page's content showed (its video's first frame, its model placed).
    nlohmann::json steps = {
        {{"wait", 1.0}},
        {{"call", "MainMenu.LoadScanner"}},
        {{"call", "RegForm.closeForm"}},
        {{"call", "Panel_LOGIN.HidePanel"}},
        {{"wait", kCameraAt - 1.0}},
        {{"camera", {{"source", "file:" + (at / "feed.mp4").string()}, {"fps", kFeedFps}}}}};
    for (int shot = 1; shot <= kShots; ++shot) {
        steps.push_back({{"wait", kShotEvery}});
        steps.push_back({{"snapshot", "screen"}});
    }
    const nlohmann::json scenario = {
        {"name", "preview"}, {"settings", {{"video_player", "ffmpeg"}}}, {"steps", steps}};
    WriteText(at / "scenario.json", scenario.dump());
    // A reader starting afresh: nothing cached from an earlier preview.
    nlohmann::json settings = nlohmann::json::parse(programs.app_settings, nullptr, false);
    if (!settings.is_object()) {
        return "the app's settings for this server are not JSON";
    }
    settings["data_dir"] = (at / "app").string();
    WriteText(at / "settings.json", settings.dump(2));
    fs::create_directories(at / "frames");
    const std::string ran =
        RunProgram(programs.programs / kApp,
                   {"run", (at / "scenario.json").string(), "--settings",
                    (at / "settings.json").string(), "--frames", (at / "frames").string()},
                   at / "run.log", programs.time_limit);
    // The pictures are taken at the snapshots; the app's exit status also counts what it found
    // wrong after them (a leak report of a checking build, say), which the pictures do not show.
    const double shown = ContentShownAt(at / "run.log");
    int chosen = kShots;
    for (int shot = 1; shot <= kShots; ++shot) {
        if (kCameraAt + shot * kShotEvery >= shown + kSettle) {
            chosen = shot;
            break;
        }
    }
    char step[16];
    std::snprintf(step, sizeof step, "%03d", kFirstShotStep + 2 * (chosen - 1));
    const fs::path shot = at / "frames" / ("preview-step" + std::string(step) + "-screen.png");
    std::error_code error;
    if (!fs::exists(shot, error)) {
        return ran.empty() ? "the app drew no picture of its screen" : ran;
    }
    std::error_code made;
    fs::create_directories(png.parent_path(), made);
    return ReplaceFileAtomically(png, ReadBytes(shot));
}

}  // namespace server

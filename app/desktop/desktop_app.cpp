#include "app/desktop/desktop_app.h"

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/app_world.h"
#include "app/commands.h"
#include "app/desktop/desktop_devices.h"
#include "app/desktop/desktop_floor.h"
#include "app/desktop/desktop_overlay.h"
#include "app/desktop/desktop_window.h"
#include "app/desktop/ui_pointer.h"
#include "app/desktop/window_input.h"
#include "app/live_screen.h"
#include "app/scenario/scenario_session.h"
#include "engine/log.h"
#include "platform/device_identity.h"
#include "platform/host/host_camera_feeds.h"
#include "render/player_frames.h"
#include "render/scene_renderer.h"
#include "server/content_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultCamera = "v4l2:/dev/video0";
// What the window says, in the reader's words; stderr keeps the details and the flag.
constexpr const char* kNoCameraNotice = "No camera found. Connect a camera to scan your pages.";
constexpr const char* kCameraFailedNotice =
    "The camera could not be opened. Check that it is connected and not used by another app.";
constexpr const char* kNoCamera = "no camera found; start with --camera file:PATH";
constexpr double kLongestFrame = 0.1;  // a stall is not replayed as many frames at once
// The display's rate: the window never draws more often.
constexpr std::chrono::microseconds kDisplayFrame{16667};

std::atomic<int> g_screenshots_asked{0};

void AskForScreenshot(int /*signal*/) {
    g_screenshots_asked.fetch_add(1);
}

// The camera, or why there is none.
struct CameraProblem {
    std::string detail;  // for stderr
    std::string notice;  // for the window
};

std::unique_ptr<CameraTee> OpenCamera(const std::string& chosen, CameraProblem& problem) {
    const std::string source = chosen.empty() ? kDefaultCamera : chosen;
    std::string error;
    std::unique_ptr<platform::CameraFeed> feed = platform::MakeHostCameraFeed(source, error);
    if (feed && feed->Open(error))
        return std::make_unique<CameraTee>(std::move(feed));
    problem.detail = chosen.empty() ? kNoCamera : "cannot open camera " + source + ": " + error;
    problem.notice = chosen.empty() ? kNoCameraNotice : kCameraFailedNotice;
    return nullptr;
}

void WriteScreenshot(const DesktopWindow& window, engine::SceneManager& scenes, const fs::path& dir,
                     int number) {
    fs::create_directories(dir);
    const std::string stem = "shot-" + std::to_string(number);
    const fs::path picture = dir / (stem + ".png");
    render::WritePng(window.ReadScreen(), picture);
    const nlohmann::json shown = DescribeShown(scenes, glm::vec2(window.FramebufferSize()));
    // Written beside the picture, then renamed: a reader never sees half a list.
    std::ofstream(dir / (stem + ".json.part")) << shown.dump(1) << "\n";
    fs::rename(dir / (stem + ".json.part"), dir / (stem + ".json"));
    engine::Log("Screenshot " + picture.string());
}

// Everything the window runs, in the order it must be made and torn down.
class DesktopSession {
  public:
    DesktopSession(const platform::Settings& settings, const AppOptions& flags, std::ostream& err)
        : window_(540, 960, "Lumora"),
          devices_(
              settings, [this] { return world_.runtime.time().Now(); }, SoundFolder()),
          world_(settings, devices_),
          input_(world_.runtime.scenes(), world_.runtime.input()),
          floor_(world_.runtime.scenes(), world_.device.ground_plane, settings.FloorHeight()),
          flags_(flags) {
        input_.onOpenTap = [this](glm::vec2 point) {
            floor_.Tap(point, window_.FramebufferSize());
        };
        std::unique_ptr<CameraTee> camera = OpenCamera(flags.camera, camera_problem_);
        if (camera) {
            camera_picture_ = camera->Shared();
            devices_.tracker.SetVerticalFov(kCameraVerticalFov);
            devices_.tracker.AttachFeed(std::move(camera),
                                        {.start = 0.0, .fps = 0.0, .loop = true});
        } else {
            err << "lumora app: " << camera_problem_.detail << "\n";
        }
        screen_.emplace(
            camera_picture_, &devices_.tracker,
            [this] { return video_frames_.Current(devices_.video, devices_.video.RenderTarget()); },
            kCameraVerticalFov);
    }

    int Run() {
        world_.Start();
        DesktopOverlay overlay(world_.runtime.scenes(), devices_.browser);
        overlay.SetNotice(camera_problem_.notice);
        const render::SceneInputs inputs = screen_->Inputs();
        auto last = std::chrono::steady_clock::now();
        const auto started = last;
        int shots_taken = 0;
        int moved_to_back = 0;
        while (!window_.CloseRequested() && !world_.device.device.quit) {
            const glm::ivec2 size = window_.FramebufferSize();
            input_.Feed(window_.TakeEvents(), size);
            if (input_.Orientation() != world_.device.device.orientation) {
                // Turned (F2): the window turns with the phone; a window the reader sizes by
                // hand keeps its shape.
                world_.device.device.orientation = input_.Orientation();
                window_.TurnTo(input_.Orientation() == engine::DeviceOrientation::Portrait
                                   ? DesktopWindow::Shape::Portrait
                                   : DesktopWindow::Shape::Landscape);
            }
            floor_.Update(size);
            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            world_.runtime.Advance(std::min(elapsed, kLongestFrame));
            overlay.Update(devices_.tracker.IsCameraEnabled() ? DesktopOverlay::CameraUse::On
                                                              : DesktopOverlay::CameraUse::Off);
            if (world_.device.device.moved_to_back != moved_to_back) {
                moved_to_back = world_.device.device.moved_to_back;
                window_.Minimise();
            }
            // Drawn when something on it changed (a camera or video frame, a touch, a tween),
            // when the system lost its picture, or for a screenshot; else the window keeps
            // what it shows and the loop idles until the next display frame.
            const bool screenshot =
                !flags_.screenshots_dir.empty() && g_screenshots_asked.load() > shots_taken;
            const bool refresh = window_.TakeRefresh() || screenshot;
            if (size.x > 0 && size.y > 0) {
                window_.BindScreen();
                bool drew = true;
                if (refresh)
                    renderer_.Draw(world_.runtime.scenes(), size, inputs);
                else
                    drew = renderer_.DrawIfChanged(world_.runtime.scenes(), size, inputs);
                if (screenshot)
                    WriteScreenshot(window_, world_.runtime.scenes(), flags_.screenshots_dir,
                                    ++shots_taken);
                if (drew)
                    window_.Present();
            }
            if (flags_.quit_after > 0 &&
                std::chrono::duration<double>(now - started).count() > flags_.quit_after)
                break;
            std::this_thread::sleep_until(now + kDisplayFrame);
        }
        engine::Log("Application Quit");
        return 0;
    }

  private:
    // The sound effects delivered with the app, beside the demo tenant.
    static fs::path SoundFolder() {
        const fs::path data = FindDemoFolder();
        return data.empty() ? fs::path() : data / "sounds";
    }

    // The services come before the world: the runtime's teardown still talks to them.
    DesktopWindow window_;  // first: the GL context outlives the renderer
    render::SceneRenderer renderer_;
    DesktopDevices devices_;
    AppWorld world_;
    WindowInput input_;
    DesktopFloor floor_;
    AppOptions flags_;
    CameraProblem camera_problem_;
    std::shared_ptr<CameraTee::Latest> camera_picture_;
    render::PlayerFrames video_frames_;
    std::optional<LiveScreen> screen_;
};

}  // namespace

int AppCommand(const AppOptions& given, std::ostream& err) {
    AppOptions options = given;
    std::signal(SIGUSR1, AskForScreenshot);
    // The platform log of a desktop app is its stderr: warnings and errors, every line with
    // --verbose.
    const int sink =
        engine::AddLogSink([&err, verbose = options.verbose](const engine::LogLine& line) {
            if (line.level == engine::LogLevel::Info && !verbose)
                return;
            static constexpr const char* kLevels[] = {"", "warning: ", "error: "};
            err << kLevels[static_cast<int>(line.level)] << line.text << "\n" << std::flush;
        });
    struct SinkRemoval {
        int id;
        ~SinkRemoval() { engine::RemoveLogSink(id); }
    } sink_removal{sink};
    try {
        std::optional<ScratchDir> server_data;
        std::optional<server::ContentServer> content;
        platform::Settings settings;
        if (options.settings_file.empty()) {
            const fs::path demo = FindDemoFolder();
            if (demo.empty()) {
                err << "lumora: cannot find the demo folder (demo/tenant); set LUMORA_SOURCE_DIR "
                       "to the source tree, or give --settings FILE\n";
                return 2;
            }
            server_data.emplace("server");
            content.emplace(server::ContentServer::Options{.content_dir = demo / "tenant",
                                                           .data_dir = server_data->Path()});
            content->Start();
            err << "lumora app: content server " << content->ContentServerUrl() << ", data "
                << server_data->Path().string() << "\n";
            settings = SettingsFor(*content);
        } else {
            settings = platform::Settings::FromFile(options.settings_file);
        }
        if (options.camera.empty())
            options.camera = settings.camera;
        // This desk is a phone of its own: the settings' id, else the one kept in the data
        // folder (made on the first start), as the scenario runner keeps it.
        settings.device_id = platform::ResolveDeviceId(settings);
        DesktopSession session(settings, options, err);
        return session.Run();
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace app

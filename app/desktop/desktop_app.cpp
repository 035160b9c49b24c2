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
#include "app/desktop/desktop_floor.h"
#include "app/desktop/desktop_overlay.h"
#include "app/desktop/desktop_window.h"
#include "app/desktop/live_screen.h"
#include "app/desktop/ui_pointer.h"
#include "app/desktop/window_input.h"
#include "app/scenario/scenario_session.h"
#include "engine/log.h"
#include "platform/host/host_audio.h"
#include "platform/host/host_browser.h"
#include "platform/host/host_camera_feeds.h"
#include "platform/host/host_push.h"
#include "platform/host/host_url_opener.h"
#include "platform/host/host_video_player.h"
#include "platform/host/host_web.h"
#include "platform/host/sdl_audio_output.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/sim/sim_ar_tracker.h"
#include "render/scene_renderer.h"
#include "server/content_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultCamera = "v4l2:/dev/video0";
constexpr const char* kNoCamera = "no camera found; start with --camera file:PATH";
constexpr double kLongestFrame = 0.1;  // a stall is not replayed as many frames at once
constexpr double kVerticalFov = 60.0;

std::atomic<int> g_screenshots_asked{0};

void AskForScreenshot(int /*signal*/) {
    g_screenshots_asked.fetch_add(1);
}

// The camera, or why there is none.
std::unique_ptr<CameraTee> OpenCamera(const std::string& chosen, std::string& problem) {
    const std::string source = chosen.empty() ? kDefaultCamera : chosen;
    std::string error;
    std::unique_ptr<platform::CameraFeed> feed = platform::MakeHostCameraFeed(source, error);
    if (feed && feed->Open(error))
        return std::make_unique<CameraTee>(std::move(feed));
    problem = chosen.empty() ? kNoCamera : "cannot open camera " + source + ": " + error;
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
          web_({.ca_file = settings.ca_file}),
          browser_(opener_),
          push_({.push_url = settings.content_server + "push/v1/",
                 .ca_file = settings.ca_file,
                 .data_dir = settings.DataDir()}),
          audio_(sound_output_, SoundFolder()),
          video_([this] { return world_.runtime.time().Now(); }, &audio_, VideoOptions(settings)),
          tracker_(scripted_tracker_, [this] { return world_.runtime.time().Now(); }),
          world_(Live(settings), &web_),
          input_(world_.runtime.scenes(), world_.runtime.input()),
          floor_(world_.runtime.scenes(), world_.device.ground_plane, settings.FloorHeight()),
          flags_(flags) {
        input_.onOpenTap = [this](glm::vec2 point) {
            floor_.Tap(point, window_.FramebufferSize());
        };
        engine::Services& services = world_.runtime.services();
        services.AddPumped(web_);  // the scenario runner pumps it between frames; here, the frame
        services.Provide<platform::Audio>(audio_);
        services.Provide<platform::VideoPlayer>(video_);
        services.AddPumped(video_);
        services.Provide<platform::ArTracker>(tracker_);
        services.AddPumped(tracker_);
        services.Provide<platform::UrlOpener>(opener_);
        services.Provide<platform::Browser>(browser_);
        services.Provide<platform::PushMessaging>(push_);
        services.AddPumped(push_);
        std::unique_ptr<CameraTee> camera = OpenCamera(flags.camera, camera_problem_);
        if (camera) {
            camera_picture_ = camera->Shared();
            tracker_.SetVerticalFov(kVerticalFov);
            tracker_.AttachFeed(std::move(camera), {.start = 0.0, .fps = 0.0, .loop = true});
        } else {
            err << "lumora app: " << camera_problem_ << "\n";
        }
        screen_.emplace(camera_picture_, &tracker_, &video_, kVerticalFov);
    }

    int Run() {
        world_.Start();
        DesktopOverlay overlay(world_.runtime.scenes(), browser_);
        overlay.SetNotice(camera_problem_);
        const render::SceneInputs inputs = screen_->Inputs();
        auto last = std::chrono::steady_clock::now();
        const auto started = last;
        int shots_taken = 0;
        int moved_to_back = 0;
        while (!window_.CloseRequested() && !world_.device.device.quit) {
            const glm::ivec2 size = window_.FramebufferSize();
            input_.Feed(window_.TakeEvents(), size);
            world_.device.device.orientation = input_.Orientation();
            floor_.Update(size);
            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - last).count();
            last = now;
            world_.runtime.Advance(std::min(elapsed, kLongestFrame));
            overlay.Update();
            if (world_.device.device.moved_to_back != moved_to_back) {
                moved_to_back = world_.device.device.moved_to_back;
                window_.Minimise();
            }
            if (size.x > 0 && size.y > 0) {
                window_.BindScreen();
                renderer_.Draw(world_.runtime.scenes(), size, inputs);
                if (!flags_.screenshots_dir.empty() && g_screenshots_asked.load() > shots_taken)
                    WriteScreenshot(window_, world_.runtime.scenes(), flags_.screenshots_dir,
                                    ++shots_taken);
            }
            window_.Present();
            if (flags_.quit_after > 0 &&
                std::chrono::duration<double>(now - started).count() > flags_.quit_after)
                break;
            std::this_thread::sleep_until(now + std::chrono::milliseconds(15));
        }
        engine::Log("Application Quit");
        return 0;
    }

  private:
    // The world's scripted player and tracker stay out of the way: this window plays videos
    // and reads the camera for real, at real time.
    static platform::Settings Live(platform::Settings settings) {
        settings.video_player = "sim";
        settings.camera.clear();  // the window's own tracker reads the camera
        return settings;
    }
    // The sound effects delivered with the app, beside the demo tenant.
    static fs::path SoundFolder() {
        const fs::path data = FindDemoFolder();
        return data.empty() ? fs::path() : data / "sounds";
    }
    static platform::HostVideoOptions VideoOptions(const platform::Settings& settings) {
        platform::HostVideoOptions options;
        options.worker.source.ca_file = settings.ca_file;
        options.pacing = platform::VideoPacing::RealTime;
        return options;
    }

    // The services come before the world: the runtime's teardown still talks to them.
    DesktopWindow window_;  // first: the GL context outlives the renderer
    render::SceneRenderer renderer_;
    platform::HostWeb web_;
    platform::HostUrlOpener opener_;
    platform::HostBrowser browser_;
    platform::HostPush push_;
    platform::SdlAudioOutput sound_output_;
    platform::HostAudio audio_;
    platform::HostVideoPlayer video_;
    platform::SimArTracker scripted_tracker_;
    platform::VisionArTracker tracker_;
    AppWorld world_;
    WindowInput input_;
    DesktopFloor floor_;
    AppOptions flags_;
    std::string camera_problem_;
    std::shared_ptr<CameraTee::Latest> camera_picture_;
    std::optional<LiveScreen> screen_;
};

}  // namespace

int AppCommand(const AppOptions& given, std::ostream& err) {
    AppOptions options = given;
    std::signal(SIGUSR1, AskForScreenshot);
    // The platform log of a desktop app is its stderr.
    const int sink = engine::AddLogSink([&err](const engine::LogLine& line) {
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
        DesktopSession session(settings, options, err);
        return session.Run();
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace app

#pragma once
// One running app: the runtime, the simulated phone, the stored preferences, the settings and
// the app's scenes, assembled the same way for tests and for the scenario runner. The runner
// passes the real web client, and with it the real connectivity probe replaces the simulated
// one (`network`, probing the settings' probe_url) and the real image loader the scripted one
// (`images`, cached under the data folder's "ImageCache"); tests leave the simulated ones in
// place.
//
//   app::AppWorld world(settings);          // Constant configured from the settings
//   world.Start();                          // loads "Main" and runs its first frame
//   world.runtime.Advance(0.3);

#include <filesystem>
#include <memory>

#include "app/probed_network.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "platform/host/host_image_loader.h"
#include "platform/host/host_video_player.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/settings.h"
#include "platform/sim/sim_device_set.h"
#include "platform/web.h"

namespace app {

class AppWorld {
  public:
    // `web` replaces the simulated web client (the runner's real one); it must outlive this.
    explicit AppWorld(platform::Settings settings, platform::Web* web = nullptr);
    ~AppWorld();
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    // Loads the first scene and runs the frame that applies it.
    void Start();

    // Puts the vision tracker over the simulated one (before Start): it loads the pages of
    // every dataset the app loads and drives target statuses from a camera feed once one is
    // attached. Made by the world when the settings name a `camera`, by the runner for a
    // scenario with a camera step. Throws std::runtime_error when the settings' camera or
    // calibration cannot be opened.
    platform::VisionArTracker& UseVisionTracker();

    // The persistent data folder ("/Database", "/ARAssets", "/Thumbnails" live under it).
    const std::filesystem::path& DataDir() const { return data_dir_; }

  private:
    // First of all: the process-wide state back to its defaults, before the stored preferences
    // register the secrets they hold (a reset after them would unmask a stored session).
    struct FreshStatics {
        FreshStatics();
    } fresh_statics_;

  public:
    // Declared before the runtime: its teardown may still touch them.
    platform::Settings settings;
    std::filesystem::path data_dir_;
    platform::SimDeviceSet device;
    // The real probe, when a real web client is given (else null: device.reachability serves).
    std::unique_ptr<ProbedNetwork> network;
    // The real image loader on that web client (else null: device.images serves).
    std::unique_ptr<platform::HostImageLoader> images;
    // The real video player (settings video_player "ffmpeg"; else null: device.video serves).
    std::unique_ptr<platform::HostVideoPlayer> real_video;
    engine::Prefs prefs;
    // The vision tracker, when used (else null: device.tracker alone serves).
    std::unique_ptr<platform::VisionArTracker> vision;
    engine::Runtime runtime;

  private:
    void InstallRealProbe();
    void InstallRealImageLoader(platform::Web& web);
    void InstallRealVideoPlayer();
    void AttachSettingsCamera();
};

}  // namespace app

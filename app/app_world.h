#pragma once
// One running app: the runtime, its device services, the stored preferences, the settings and
// the app's scenes, assembled the same way for tests, the scenario runner and the window. A
// device profile (app/device_profile.h) picks one implementation per device interface; the
// simulated phone (`device`) serves the rest. Tests run on the simulated phone alone; given a
// real web client, the world runs on ScriptedDevicesWithRealWeb (app/scripted_devices.h).
//
//   app::AppWorld world(settings);          // Constant configured from the settings
//   world.Start();                          // loads "Main" and runs its first frame
//   world.runtime.Advance(0.3);

#include <filesystem>
#include <memory>

#include "app/camera_tee.h"
#include "app/device_profile.h"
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
    // `web`, when given, is the runner's real web client (ScriptedDevicesWithRealWeb); it must
    // outlive this. Throws std::runtime_error when the settings' camera or calibration cannot
    // be opened.
    explicit AppWorld(platform::Settings settings, platform::Web* web = nullptr,
                      WorldTracker tracker = WorldTracker::Scripted);
    // On the devices `profile` chooses (it is used while the world is made, not kept).
    AppWorld(platform::Settings settings, DeviceProfile& profile);
    ~AppWorld();
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    // Loads the first scene and runs the frame that applies it.
    void Start();

    // The parts a profile may choose, made here because the scenario's steps reach them.
    // The vision tracker: it loads the pages of every dataset the app loads and drives target
    // statuses from a camera feed once one is attached; the simulated tracker holds its state.
    void ChooseVisionTracker(platform::DeviceChoice& choice);
    // The real connectivity probe on the settings' probe_url, on the run's clock.
    void ChooseRealProbe(platform::DeviceChoice& choice);
    // The real image loader on `web`, cached under the data folder's "ImageCache".
    void ChooseRealImageLoader(platform::DeviceChoice& choice, platform::Web& web);
    // FFmpeg videos, each pump waiting (real time) for the decoder.
    void ChooseRealVideoPlayer(platform::DeviceChoice& choice);
    // The settings' camera on the vision tracker, from the start, each frame waiting for
    // detection so that a run repeats.
    void AttachSettingsCamera();
    // A camera feed on the vision tracker, its frames kept in `camera_picture` as the tracker
    // reads them; Detach turns the camera off and forgets its picture (runs draw the desk again).
    void AttachCamera(std::unique_ptr<platform::CameraFeed> feed, platform::FeedTiming timing);
    void DetachCamera();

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
    // The real probe, when the profile chose it (else null: device.reachability serves).
    std::unique_ptr<ProbedNetwork> network;
    // The real image loader, when chosen (else null: device.images serves).
    std::unique_ptr<platform::HostImageLoader> images;
    // The real video player, when chosen (else null: device.video serves).
    std::unique_ptr<platform::HostVideoPlayer> real_video;
    engine::Prefs prefs;
    // The vision tracker, when chosen (else null: device.tracker serves).
    std::unique_ptr<platform::VisionArTracker> vision;
    // The frame the vision tracker read last from an attached camera (empty before one).
    std::shared_ptr<CameraTee::Latest> camera_picture = std::make_shared<CameraTee::Latest>();
    engine::Runtime runtime;

  private:
    struct Unequipped {};  // made, but no devices installed yet
    AppWorld(platform::Settings settings, Unequipped);
    void InstallDevices(DeviceProfile& profile);
};

}  // namespace app

#include "app/app_world.h"

#include "app/app_statics.h"
#include "app/scripted_devices.h"
#include "core/constant.h"
#include "core/web_conventions.h"
#include "platform/host/host_camera_feeds.h"
#include "scenes/app_scenes.h"

namespace app {
namespace {

ConstantBases BasesFrom(const platform::Settings& settings) {
    return ConstantBases{settings.content_server, settings.share_host, settings.account_api,
                         settings.account_site};
}

}  // namespace

AppWorld::FreshStatics::FreshStatics() {
    ResetAppStatics();
}

AppWorld::AppWorld(platform::Settings chosen, Unequipped)
    : settings(std::move(chosen)),
      data_dir_(settings.DataDir()),
      device([this] { return runtime.time().Now(); }),
      prefs(data_dir_) {
    Constant::Configure(BasesFrom(settings));
    device.device.is_android = settings.IsAndroid();
    device.device.app_version = settings.app_version;
    if (!settings.device_id.empty())
        device.device.unique_id = settings.device_id;
}

AppWorld::AppWorld(platform::Settings chosen, platform::Web* web, WorldTracker tracker)
    : AppWorld(std::move(chosen), Unequipped{}) {
    if (web) {
        ScriptedDevicesWithRealWeb profile(*web, tracker);
        InstallDevices(profile);
    } else {
        ScriptedDevices profile(tracker);
        InstallDevices(profile);
    }
}

AppWorld::AppWorld(platform::Settings chosen, DeviceProfile& profile)
    : AppWorld(std::move(chosen), Unequipped{}) {
    InstallDevices(profile);
}

void AppWorld::InstallDevices(DeviceProfile& profile) {
    platform::DeviceChoice choice;
    profile.Choose(*this, choice);
    device.FillRest(choice);
    choice.Install(runtime.services());
    runtime.services().Provide<engine::Prefs>(prefs);
    runtime.services().Provide<platform::Settings>(settings);
    scenes::RegisterAppScenes(runtime.scenes());
}

void AppWorld::ChooseVisionTracker(platform::DeviceChoice& choice) {
    vision = std::make_unique<platform::VisionArTracker>(device.tracker.State(),
                                                         [this] { return runtime.time().Now(); });
    // The simulated tracker holds the vision tracker's state: its pump raises the start events.
    choice.Use<platform::ArTracker>(*vision);
    choice.PumpedFirst(device.tracker);
    choice.Pumped(*vision);
    // Against a real content server the cloud finder asks it; else results stay scripted.
    if (network && !settings.content_server.empty())
        vision->SetCloudService({.content_server = settings.content_server,
                                 .ca_file = settings.ca_file,
                                 .rebrand_id = Constant::REBRAND_ID,
                                 .device_id = device.device.unique_id});
}

void AppWorld::AttachSettingsCamera() {
    std::string error;
    auto feed = platform::MakeHostCameraFeed(settings.camera, error);
    if (!feed || !feed->Open(error))
        throw std::runtime_error("camera: " + error);
    if (!settings.camera_calibration.empty()) {
        platform::CameraIntrinsics intrinsics;
        if (!platform::LoadCameraCalibration(settings.camera_calibration, intrinsics, error))
            throw std::runtime_error("camera_calibration: " + error);
        vision->SetCalibration(intrinsics);
        camera_picture->calibration = intrinsics;
    }
    AttachCamera(
        std::move(feed),
        {.start = runtime.time().Now(), .fps = 0, .loop = false, .wait_for_detection = true});
}

void AppWorld::AttachCamera(std::unique_ptr<platform::CameraFeed> feed,
                            platform::FeedTiming timing) {
    camera_picture->picture = {};
    vision->AttachFeed(std::make_unique<CameraTee>(std::move(feed), camera_picture), timing);
}

void AppWorld::DetachCamera() {
    vision->DetachFeed();
    camera_picture->picture = {};
}

// Against real servers the connectivity watcher probes for real, on the run's virtual clock,
// pumped each frame with the other services.
void AppWorld::ChooseRealProbe(platform::DeviceChoice& choice) {
    network = std::make_unique<ProbedNetwork>(settings.probe_url, settings.ca_file,
                                              [this] { return runtime.time().Now(); });
    choice.Use<platform::Reachability>(network->Probe()).Pumped(network->Probe());
}

// Pictures come from the real servers too; cache lifetimes run on the calendar, which goes on
// from one run to the next as the wall clock does.
void AppWorld::ChooseRealImageLoader(platform::DeviceChoice& choice, platform::Web& web) {
    images = std::make_unique<platform::HostImageLoader>(
        web,
        platform::HostImageLoaderOptions{.cache_folder = data_dir_ / "ImageCache",
                                         .now = [this] { return device.calendar.LocalNow(); }});
    choice.Use<platform::ImageLoader>(*images).Pumped(*images);
}

// Videos decoded for real, on the run's virtual clock: each pump waits (real time) for the
// decoder, so a run shows the same pictures and events every time. Sound is dropped.
void AppWorld::ChooseRealVideoPlayer(platform::DeviceChoice& choice) {
    platform::HostVideoOptions options;
    options.worker.source.ca_file = settings.ca_file;
    options.pacing = platform::VideoPacing::WaitForDecoder;
    real_video = std::make_unique<platform::HostVideoPlayer>(
        [this] { return runtime.time().Now(); }, &device.audio, options);
    choice.Use<platform::VideoPlayer>(*real_video).Pumped(*real_video);
}

AppWorld::~AppWorld() {
    ResetAppStatics();
}

void AppWorld::Start() {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
}

}  // namespace app

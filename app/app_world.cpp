#include "app/app_world.h"

#include "app/app_statics.h"
#include "core/constant.h"
#include "core/web_conventions.h"
#include "platform/host/host_calendar.h"
#include "platform/host/host_camera_feeds.h"
#include "scenes/app_scenes.h"

namespace app {
namespace {

ConstantBases BasesFrom(const platform::Settings& settings) {
    return ConstantBases{settings.content_server, settings.share_host, settings.account_api,
                         settings.account_site};
}

}  // namespace

AppWorld::AppWorld(platform::Settings chosen, platform::Web* web)
    : settings(std::move(chosen)),
      data_dir_(settings.DataDir()),
      device([this] { return runtime.time().Now(); }),
      prefs(data_dir_) {
    ResetAppStatics();
    Constant::Configure(BasesFrom(settings));
    device.device.is_android = settings.IsAndroid();
    device.device.app_version = settings.app_version;
    if (!settings.device_id.empty())
        device.device.unique_id = settings.device_id;
    device.Install(runtime.services(), web);
    if (web)
        InstallRealProbe();
    if (settings.video_player == "ffmpeg")
        InstallRealVideoPlayer();
    // Against a real server, subscription dates are real: the calendar starts at today's date.
    if (web)
        device.calendar.SetStart(platform::WallClockLocalNow());
    if (web)
        InstallRealImageLoader(*web);
    runtime.services().Provide<engine::Prefs>(prefs);
    runtime.services().Provide<platform::Settings>(settings);
    scenes::RegisterAppScenes(runtime.scenes());
    if (!settings.camera.empty())
        AttachSettingsCamera();
}

platform::VisionArTracker& AppWorld::UseVisionTracker() {
    if (!vision) {
        vision = std::make_unique<platform::VisionArTracker>(
            device.tracker, [this] { return runtime.time().Now(); });
        runtime.services().Provide<platform::ArTracker>(*vision);
        runtime.services().AddPumped(*vision);
        // Against a real content server the cloud finder asks it; else results stay scripted.
        if (network && !settings.content_server.empty())
            vision->SetCloudService({.content_server = settings.content_server,
                                     .ca_file = settings.ca_file,
                                     .rebrand_id = Constant::REBRAND_ID,
                                     .device_id = device.device.unique_id});
    }
    return *vision;
}

// The settings' camera runs from the start, on the run's clock, each frame waiting for
// detection so that a run repeats.
void AppWorld::AttachSettingsCamera() {
    std::string error;
    auto feed = platform::MakeHostCameraFeed(settings.camera, error);
    if (!feed || !feed->Open(error))
        throw std::runtime_error("camera: " + error);
    auto& tracker = UseVisionTracker();
    if (!settings.camera_calibration.empty()) {
        platform::CameraIntrinsics intrinsics;
        if (!platform::LoadCameraCalibration(settings.camera_calibration, intrinsics, error))
            throw std::runtime_error("camera_calibration: " + error);
        tracker.SetCalibration(intrinsics);
    }
    tracker.AttachFeed(
        std::move(feed),
        {.start = runtime.time().Now(), .fps = 0, .loop = false, .wait_for_detection = true});
}

// Against real servers the connectivity watcher probes for real, on the run's virtual clock,
// pumped each frame with the other services.
void AppWorld::InstallRealProbe() {
    network = std::make_unique<ProbedNetwork>(settings.probe_url, settings.ca_file,
                                              [this] { return runtime.time().Now(); });
    runtime.services().Provide<platform::Reachability>(network->Probe());
    runtime.services().AddPumped(network->Probe());
}

// Pictures come from the real servers too; cache lifetimes run on the calendar, which goes on
// from one run to the next as the wall clock does.
void AppWorld::InstallRealImageLoader(platform::Web& web) {
    images = std::make_unique<platform::HostImageLoader>(
        web,
        platform::HostImageLoaderOptions{.cache_folder = data_dir_ / "ImageCache",
                                         .now = [this] { return device.calendar.LocalNow(); }});
    runtime.services().Provide<platform::ImageLoader>(*images);
    runtime.services().AddPumped(*images);
}

// Videos decoded for real, on the run's virtual clock: each pump waits (real time) for the
// decoder, so a run shows the same pictures and events every time. Sound is dropped.
void AppWorld::InstallRealVideoPlayer() {
    platform::HostVideoOptions options;
    options.worker.source.ca_file = settings.ca_file;
    options.pacing = platform::VideoPacing::WaitForDecoder;
    real_video = std::make_unique<platform::HostVideoPlayer>(
        [this] { return runtime.time().Now(); }, &device.audio, options);
    runtime.services().Provide<platform::VideoPlayer>(*real_video);
    runtime.services().AddPumped(*real_video);
}

AppWorld::~AppWorld() {
    ResetAppStatics();
}

void AppWorld::Start() {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
}

}  // namespace app

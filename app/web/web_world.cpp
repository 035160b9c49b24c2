#include "app/web/web_world.h"

#include <algorithm>

#include "app/app_statics.h"
#include "core/constant.h"
#include "platform/device_choice.h"
#include "platform/device_identity.h"
#include "platform/web/web_camera_feed.h"
#include "scenes/app_scenes.h"

namespace app {
namespace {

constexpr double kLongestFrame = 0.1;
// Faster than any phone's camera: each new picture is read in the frame after it lands.
constexpr double kCameraPollRate = 60.0;

}  // namespace

WebWorld::FreshStatics::FreshStatics() {
    ResetAppStatics();
}

WebWorld::WebWorld(platform::Settings chosen)
    : settings(std::move(chosen)),
      device([this] { return runtime.time().Now(); }),
      tracker(device.tracker, [this] { return runtime.time().Now(); }),
      prefs(settings.DataDir()) {
    Constant::Configure(ConstantBases{settings.content_server, settings.share_host,
                                      settings.account_api, settings.account_site});
    device.device.is_android = settings.IsAndroid();
    device.device.app_version = settings.app_version;
    // A phone's id: made at the first visit, kept in the data folder.
    device.device.unique_id = platform::ResolveDeviceId(settings);
    // The browser's web client; the simulated phone serves what the browser does not yet.
    platform::DeviceChoice choice;
    choice.Use<platform::Web>(web).Pumped(web);
    choice.Use<platform::VideoPlayer>(video).Pumped(video);
    // The simulated tracker holds the vision tracker's state: its pump raises the start events.
    choice.Use<platform::ArTracker>(tracker);
    choice.PumpedFirst(device.tracker);
    choice.Pumped(tracker);
    if (!settings.content_server.empty())
        tracker.SetCloudService({.content_server = settings.content_server,
                                 .ca_file = {},
                                 .rebrand_id = Constant::REBRAND_ID,
                                 .device_id = device.device.unique_id});
    auto camera = std::make_unique<CameraTee>(std::make_unique<platform::WebCameraFeed>());
    camera_picture = camera->Shared();
    tracker.SetVerticalFov(kVerticalFov);
    tracker.AttachFeed(std::move(camera), {.start = 0.0, .fps = kCameraPollRate, .loop = false});
    device.FillRest(choice);
    choice.Install(runtime.services());
    runtime.services().Provide<engine::Prefs>(prefs);
    runtime.services().Provide<platform::Settings>(settings);
    scenes::RegisterAppScenes(runtime.scenes());
}

WebWorld::~WebWorld() {
    ResetAppStatics();
}

void WebWorld::Start() {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
}

void WebWorld::Frame(double elapsed) {
    runtime.Advance(std::clamp(elapsed, 0.0, kLongestFrame));
}

void WebWorld::SetScreen(int width, int height) {
    device.device.screen = {width, height};
    device.device.orientation = width > height ? platform::DeviceOrientation::LandscapeLeft
                                               : platform::DeviceOrientation::Portrait;
}

}  // namespace app

/*
 * Assembles the app's runtime for a browser page: it picks the platform services, builds the
 * camera chain that feeds the tracker, and registers the scenes. Each camera read passes through a
 * timing wrapper, which shares camera_timing with a listener on the tracker's processed frames;
 * between them they measure reading and tracking. After construction the page calls Start() once,
 * then SetScreen() and Frame() for every animation frame. The app's static state is reset again
 * when the world is destroyed.
 */
#include "app/web/web_world.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/app_statics.h"
#include "core/constant.h"
#include "engine/log.h"
#include "platform/device_choice.h"
#include "platform/device_identity.h"
#include "platform/web/web_orientation.h"
#include "scenes/app_scenes.h"

namespace app {
namespace {

// Seconds of app time one frame may cover: after a 5 s gap between animation frames the app moves
// on by 0.1 s, not by 5.
constexpr double kLongestFrame = 0.1;
// Faster than any phone's camera: each new picture is read in the frame after it lands.
constexpr double kCameraPollRate = 60.0;

// Keeps the newest kKept values, oldest first, by dropping the front one when full.
void Keep(std::vector<double>& kept, double ms) {
    if (kept.size() >= CameraTiming::kKept)
        kept.erase(kept.begin());
    kept.push_back(ms);
}

// Notes when a picture is read, so the tracker's work on it can be timed once it is processed.
class TimedFeed final : public platform::CameraFeed {
  public:
    // Owns the inner feed but only refers to the timing, which must outlive it.
    TimedFeed(std::unique_ptr<platform::CameraFeed> inner, CameraTiming& timing)
        : inner_(std::move(inner)), timing_(timing) {}
    bool Open(std::string& error) override { return inner_->Open(error); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    std::optional<platform::CameraFrame> Read() override {
        const double started = emscripten_get_now();
        std::optional<platform::CameraFrame> frame = inner_->Read();
        // The start of the read is kept, not its end, so the tracker's figure includes the
        // reading. A missing or zero-width picture sets -1, which keeps the next report from being
        // timed.
        timing_.read_at = frame && frame->width > 0 ? started : -1;
        if (timing_.read_at >= 0)
            Keep(timing_.read_ms, emscripten_get_now() - started);
        return frame;
    }
    double DeclaredFps() const override { return inner_->DeclaredFps(); }
    bool Rewind() override { return inner_->Rewind(); }
    std::string Describe() const override { return inner_->Describe(); }

  private:
    std::unique_ptr<platform::CameraFeed> inner_;
    CameraTiming& timing_;
};

}  // namespace

WebWorld::FreshStatics::FreshStatics() {
    ResetAppStatics();
}

// Members are initialised in their declaration order, so settings must stay declared ahead of push
// and prefs, which read it, and device ahead of tracker, which takes its state. The clock lambdas
// read the runtime when they are called.
WebWorld::WebWorld(platform::Settings chosen)
    : settings(std::move(chosen)),
      push(settings.content_server + "push/v1/", settings.DataDir()),
      device([this] { return runtime.time().Now(); }),
      tracker(device.tracker.State(), [this] { return runtime.time().Now(); }),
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
    choice.Use<platform::PushMessaging>(push).Pumped(push);
    choice.Use<platform::UrlOpener>(url_opener);
    choice.Use<platform::Browser>(browser);
    choice.Use<platform::Location>(location);
    // The simulated tracker holds the vision tracker's state: its pump raises the start events.
    choice.Use<platform::ArTracker>(tracker);
    choice.PumpedFirst(device.tracker);
    choice.Pumped(tracker);
    // Comes after the device id is resolved, because the id is passed along here. With no content
    // server set, the tracker gets no cloud service.
    if (!settings.content_server.empty())
        tracker.SetCloudService({.content_server = settings.content_server,
                                 .ca_file = {},
                                 .rebrand_id = Constant::REBRAND_ID,
                                 .device_id = device.device.unique_id});
    // Ownership moves from the feed to the tee, then to the timed wrapper, then to the tracker.
    // The camera pointer owns nothing, and both it and the shared picture must be taken before the
    // object they come from is moved away.
    auto feed = std::make_unique<platform::WebCameraFeed>();
    camera = feed.get();
    auto tee = std::make_unique<CameraTee>(std::move(feed));
    camera_picture = tee->Shared();
    tracker.SetVerticalFov(kCameraVerticalFov);
    tracker.AttachFeed(std::make_unique<TimedFeed>(std::move(tee), camera_timing),
                       {.start = 0.0, .fps = kCameraPollRate, .loop = false});
    // A read begun at 1000 ms and reported at 1018 ms adds 18 to tracker_ms. Setting read_at back
    // to -1 stops a further report from counting the same picture twice.
    timed_ = tracker.FrameProcessed().Add([this](const platform::FrameReport&) {
        if (camera_timing.read_at < 0)
            return;
        Keep(camera_timing.tracker_ms, emscripten_get_now() - camera_timing.read_at);
        camera_timing.read_at = -1;
    });
    // Follows the choices made above, so that the simulated device supplies only what they left
    // open, and precedes Install(), which hands the result to the runtime.
    device.FillRest(choice);
    choice.Install(runtime.services());
    runtime.services().Provide<engine::Prefs>(prefs);
    runtime.services().Provide<platform::Settings>(settings);
    scenes::RegisterAppScenes(runtime.scenes());
}

// The body runs before the members are destroyed, so the statics are reset while the runtime and
// its services still exist.
WebWorld::~WebWorld() {
    ResetAppStatics();
}

// Runs one frame straight away, because the page's own frame feeds touches to the scenes before it
// advances them.
void WebWorld::Start() {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
}

// Takes seconds; a negative step counts as zero.
void WebWorld::Frame(double elapsed) {
    runtime.Advance(std::clamp(elapsed, 0.0, kLongestFrame));
}

void WebWorld::SetScreen(int width, int height) {
    // Stored on every call, so a resize that does not turn the device is still recorded before the
    // early return below.
    device.device.screen = {width, height};
    const platform::DeviceOrientation turned = platform::WebOrientation(width, height);
    const bool first = !screen_known_;
    screen_known_ = true;
    // The first call passes even if the orientation equals the device's initial one, so the input
    // is told it at least once; that call is not logged as a turn.
    if (turned == device.device.orientation && !first)
        return;
    if (!first)
        engine::Log(std::string("Device turned to ") + platform::OrientationName(turned));
    device.device.orientation = turned;
    runtime.input().SetDeviceOrientation(turned);
}

}  // namespace app

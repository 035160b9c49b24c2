#pragma once
// The web profile's device set-up: the app as a phone's browser runs it. The browser's own
// web client (fetch) talks to the content server that served the page; the vision tracker
// (the desktop's, its detection on a worker thread) sees the browser's camera, and its cloud
// finder asks the same server; videos play in the browser's own <video> elements; push
// messages come over the same server's event stream; links open in a new tab or in a frame over
// the app, the location is the browser's; the services a browser does not give yet stay
// simulated (the
// scripted phone of platform/sim), so the app starts and its rules run exactly as on the
// desktop. The runtime runs on the page's clock, one frame per animation frame.
//
//   app::WebWorld world(platform::Settings::FromJsonText(settings_json));
//   world.Start();                       // loads "Main" and runs its first frame
//   world.Frame(elapsed_seconds);        // each animation frame

#include <filesystem>
#include <memory>
#include <vector>

#include "app/live_screen.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/settings.h"
#include "platform/sim/sim_device_set.h"
#include "platform/web/web_browser.h"
#include "platform/web/web_camera_feed.h"
#include "platform/web/web_fetch.h"
#include "platform/web/web_location.h"
#include "platform/web/web_push.h"
#include "platform/web/web_url_opener.h"
#include "platform/web/web_video_player.h"

namespace app {

// What the tracker spends on each camera picture on the page's thread (reading it out of the
// browser's buffer as grey and RGB, the pyramid, following pages, handing it to detection), in
// milliseconds, the newest kKept, and of that the reading alone; for the bench and the page's
// own figures.
struct CameraTiming {
    static constexpr std::size_t kKept = 1000;
    std::vector<double> tracker_ms;
    std::vector<double> read_ms;
    double read_at = -1;  // when the picture being processed was read (ms of the page's clock)
};

class WebWorld {
  public:
    explicit WebWorld(platform::Settings settings);
    ~WebWorld();
    WebWorld(const WebWorld&) = delete;
    WebWorld& operator=(const WebWorld&) = delete;

    void Start();
    // Runs the frames of `elapsed` seconds of the page's time (a stall is not replayed).
    void Frame(double elapsed);
    // The canvas's size in pixels: the phone's screen, and its orientation (the device's and
    // the input's, with a log line when it turns).
    void SetScreen(int width, int height);

    // Declared before the runtime: its teardown may still touch them.
  private:
    // First of all: the process-wide state back to its defaults, before the stored preferences
    // register the secrets they hold (a reset after them would unmask a stored session).
    struct FreshStatics {
        FreshStatics();
    } fresh_statics_;

  public:
    platform::Settings settings;
    platform::WebFetch web;
    platform::WebVideoPlayer video;
    platform::WebPush push;  // the content server's message stream
    platform::WebUrlOpener url_opener;
    platform::WebBrowser browser;
    platform::WebLocation location;
    platform::SimDeviceSet device;
    platform::VisionArTracker tracker;  // its targets and statuses live in device.tracker's state
    // The camera's latest picture, for the background (filled as the tracker reads frames).
    std::shared_ptr<CameraTee::Latest> camera_picture;
    platform::WebCameraFeed* camera = nullptr;  // held by the tracker, for its counts
    CameraTiming camera_timing;
    engine::Prefs prefs;
    engine::Runtime runtime;

  private:
    engine::Subscription timed_;
    bool screen_known_ = false;  // SetScreen has been called
};

}  // namespace app

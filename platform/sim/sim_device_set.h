#pragma once
// The whole simulated phone in one place: every scripted device service, installed into a
// runtime's service registry. Tests use it with the simulated web client; the scenario
// runner uses it with the real one (Install with another Web). Declare it before the
// runtime it serves: the runtime's teardown may still touch the services.

#include <functional>

#include "engine/services.h"
#include "platform/calendar.h"
#include "platform/sim/sim_ar_ground_plane.h"
#include "platform/sim/sim_ar_tracker.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_browser.h"
#include "platform/sim/sim_device.h"
#include "platform/sim/sim_image_loader.h"
#include "platform/sim/sim_location.h"
#include "platform/sim/sim_push.h"
#include "platform/sim/sim_reachability.h"
#include "platform/sim/sim_social_login.h"
#include "platform/sim/sim_url_opener.h"
#include "platform/sim/sim_video_player.h"
#include "platform/sim/sim_web.h"

namespace platform {

class SimDeviceSet {
  public:
    // `clock` gives the runtime's virtual time (for scripted delays).
    explicit SimDeviceSet(std::function<double()> clock);

    // Provides every service; `web` replaces the simulated web client when given.
    void Install(engine::Services& services, Web* web = nullptr);

    SimWeb web;
    SimDevice device;
    SimArTracker tracker;
    SimArGroundPlane ground_plane;
    SimVideoPlayer video;
    SimBrowser browser;
    SimUrlOpener url_opener;
    SimSocialLogin social_login;
    SimPush push;
    SimReachability reachability;
    SimLocation location;
    SimImageLoader images;
    SimAudio audio;
    // Reads Saturday 2024-06-15, 09:30 local time when the runtime's clock reads 0; tests
    // move it with calendar.SetStart.
    ClockCalendar calendar;
};

}  // namespace platform

#pragma once
// The whole simulated phone in one place: every scripted device service. A device profile
// chooses the implementations it brings and the simulated phone fills the rest (FillRest):
// tests leave it every interface, the scenario runner brings the real web client, the window
// most of the phone. Declare it before the runtime it serves: the runtime's teardown may still
// touch the services.

#include <functional>

#include "platform/calendar.h"
#include "platform/device_choice.h"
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

    // Serves every interface the profile left open, and pumps only those it serves.
    void FillRest(DeviceChoice& choice);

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

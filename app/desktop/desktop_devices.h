#pragma once
// The window's device profile (see app/device_profile.h): the reader's phone as far as the
// desktop has it. The real web client, connectivity probe and image loader; videos decoded by
// FFmpeg at real time with their sound through SDL's audio output (silent without a device);
// the vision tracker, on the camera the session attaches; the system browser and URL opener; the
// content server's push stream. The simulated phone keeps the rest: the device itself (ids,
// orientation, quit), the floor, social login, location and the calendar.

#include <filesystem>
#include <functional>

#include "app/device_profile.h"
#include "platform/host/host_audio.h"
#include "platform/host/host_browser.h"
#include "platform/host/host_push.h"
#include "platform/host/host_url_opener.h"
#include "platform/host/host_video_player.h"
#include "platform/host/host_web.h"
#include "platform/host/sdl_audio_output.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/settings.h"
#include "platform/tracker_state.h"

namespace app {

class DesktopDevices final : public DeviceProfile {
  public:
    // `clock` reads the world's clock; `sounds` holds the app's sound effects ("" = none).
    DesktopDevices(const platform::Settings& settings, std::function<double()> clock,
                   const std::filesystem::path& sounds);
    void Choose(AppWorld& world, platform::DeviceChoice& choice) override;

    platform::HostWeb web;
    platform::HostUrlOpener opener;
    platform::HostBrowser browser;
    platform::HostPush push;
    platform::SdlAudioOutput sound_output;
    platform::HostAudio audio;
    platform::HostVideoPlayer video;
    // The camera tracker's targets and statuses.
    platform::TrackerState tracker_state;
    platform::VisionArTracker tracker;
};

}  // namespace app

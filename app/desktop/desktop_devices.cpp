/*
 * Builds the host services from the settings, then hands those same objects to a world when Choose
 * is called. The choice receives references to the members, so this object has to outlive the
 * world that uses them.
 */
#include "app/desktop/desktop_devices.h"

#include "app/app_world.h"
#include "platform/host/host_calendar.h"

namespace app {
namespace {

platform::HostVideoOptions RealTimeVideo(const platform::Settings& settings) {
    platform::HostVideoOptions options;
    options.worker.source.ca_file = settings.ca_file;
    options.pacing = platform::VideoPacing::RealTime;
    return options;
}

}  // namespace

// Members are built in the header's order, not this list's: `opener` before `browser`,
// `sound_output` before `audio`, `audio` before `video`, `tracker_state` before `tracker`. The
// later ones take the earlier ones, so keep that order. "push/v1/" is appended as it stands, so
// `content_server` must already end in a slash.
DesktopDevices::DesktopDevices(const platform::Settings& settings, std::function<double()> clock,
                               const std::filesystem::path& sounds)
    : web({.ca_file = settings.ca_file}),
      browser(opener),
      push({.push_url = settings.content_server + "push/v1/",
            .ca_file = settings.ca_file,
            .data_dir = settings.DataDir()}),
      audio(sound_output, sounds),
      video(clock, &audio, RealTimeVideo(settings)),
      tracker(tracker_state, clock) {}

void DesktopDevices::Choose(AppWorld& world, platform::DeviceChoice& choice) {
    world.ChooseRealProbe(choice);
    world.ChooseRealImageLoader(choice, web);
    // Subscription dates are real: the calendar starts at today's date.
    world.device.calendar.SetStart(platform::WallClockLocalNow());
    // The scenario runner pumps its web client between frames; the window, in the frame.
    choice.Use<platform::Web>(web).Pumped(web);
    choice.Use<platform::Audio>(audio);
    choice.Use<platform::VideoPlayer>(video).Pumped(video);
    choice.Use<platform::ArTracker>(tracker).Pumped(tracker);
    choice.Use<platform::UrlOpener>(opener);
    choice.Use<platform::Browser>(browser);
    choice.Use<platform::PushMessaging>(push).Pumped(push);
}

}  // namespace app

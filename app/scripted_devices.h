#pragma once
// The scripted profiles (see app/device_profile.h). Tests run on ScriptedDevices; the scenario
// runner on ScriptedDevicesWithRealWeb, which talks to real servers on the run's virtual clock.

#include "app/device_profile.h"
#include "platform/web.h"

namespace app {

// The simulated phone alone, or with the camera tracker in place of the scripted one.
class ScriptedDevices final : public DeviceProfile {
  public:
    explicit ScriptedDevices(WorldTracker tracker = WorldTracker::Scripted) : tracker_(tracker) {}
    void Choose(AppWorld& world, platform::DeviceChoice& choice) override;

  private:
    WorldTracker tracker_;
};

// The real web client (it must outlive the world; the runner pumps it between frames), the real
// connectivity probe (the settings' probe_url) and image loader (cached under the data
// folder's "ImageCache"), a calendar that starts at today's date; FFmpeg videos when the
// settings' video_player is "ffmpeg", the camera tracker when asked or when the settings name a
// `camera` (which then runs from the start).
class ScriptedDevicesWithRealWeb final : public DeviceProfile {
  public:
    ScriptedDevicesWithRealWeb(platform::Web& web, WorldTracker tracker)
        : web_(web), tracker_(tracker) {}
    void Choose(AppWorld& world, platform::DeviceChoice& choice) override;

  private:
    platform::Web& web_;
    WorldTracker tracker_;
};

}  // namespace app

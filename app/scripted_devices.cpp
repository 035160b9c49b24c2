#include "app/scripted_devices.h"

#include "app/app_world.h"
#include "platform/host/host_calendar.h"

namespace app {

void ScriptedDevices::Choose(AppWorld& world, platform::DeviceChoice& choice) {
    if (tracker_ == WorldTracker::Vision || !world.settings.camera.empty())
        world.ChooseVisionTracker(choice);
    if (!world.settings.camera.empty())
        world.AttachSettingsCamera();
}

void ScriptedDevicesWithRealWeb::Choose(AppWorld& world, platform::DeviceChoice& choice) {
    // The runner pumps the real web client between frames, waiting for its replies.
    choice.Use<platform::Web>(web_);
    world.ChooseRealProbe(choice);
    if (world.settings.video_player == "ffmpeg")
        world.ChooseRealVideoPlayer(choice);
    // Against a real server, subscription dates are real: the calendar starts at today's date.
    world.device.calendar.SetStart(platform::WallClockLocalNow());
    world.ChooseRealImageLoader(choice, web_);
    if (tracker_ == WorldTracker::Vision || !world.settings.camera.empty())
        world.ChooseVisionTracker(choice);
    if (!world.settings.camera.empty())
        world.AttachSettingsCamera();
}

}  // namespace app

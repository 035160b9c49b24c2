#pragma once
// A device profile: which implementation serves each device interface of one world. A profile
// chooses the implementations it brings; the simulated phone fills every interface it leaves
// open (platform/device_choice.h), so each interface has exactly one implementation and only
// the chosen ones are pumped.
//
//   profile                         where                        brings
//   ScriptedDevices                 app/scripted_devices.h       nothing (tests: the simulated
//                                                                phone; the vision tracker on ask)
//   ScriptedDevicesWithRealWeb      app/scripted_devices.h       the real web client, probe,
//                                                                image loader; FFmpeg videos and
//                                                                the camera when the settings say
//   DesktopDevices                  app/desktop/desktop_devices.h the window's phone: web, videos,
//                                                                sound, camera tracker, browser,
//                                                                URL opener, push
//
// A new profile (the browser build's, say) is one class with a Choose: make its parts, `Use`
// each for its interface on `choice`, mark the ones pumped each frame, and hand it to AppWorld.

#include "platform/device_choice.h"

namespace app {

class AppWorld;

class DeviceProfile {
  public:
    virtual ~DeviceProfile() = default;
    // Called once, while `world` is being made (its settings, data folder, simulated phone and
    // runtime exist; nothing is installed yet).
    virtual void Choose(AppWorld& world, platform::DeviceChoice& choice) = 0;
};

// Which tracker a scripted world runs on.
enum class WorldTracker {
    Scripted,  // target statuses fed by the scenario
    Vision,    // the camera tracker, on the pages of every dataset the app loads
};

}  // namespace app

#pragma once
// What the app asks of the phone itself: which platform it runs on, its identity and version,
// screen and orientation, the launch intent's text extras (a push notification that started
// or resumed the app), the camera permission, and sending the app to the background.

#include <map>
#include <string>
#include <string_view>

#include "engine/input.h"

namespace platform {

// The runtime's orientation values: the sensor's reading and the screen's setting.
using DeviceOrientation = engine::DeviceOrientation;
using ScreenOrientation = engine::ScreenOrientation;

struct ScreenSize {
    int width = 0;
    int height = 0;
};

inline constexpr const char* kCameraPermission = "android.permission.CAMERA";

class Device {
  public:
    virtual ~Device() = default;
    virtual bool IsAndroid() const = 0;
    virtual bool IsEditor() const = 0;
    virtual std::string UniqueId() const = 0;
    virtual std::string AppVersion() const = 0;
    virtual ScreenSize Screen() const = 0;
    // Pixels per inch of the screen (160 is the density UI sizes are given for).
    virtual float ScreenDpi() const { return 160.0f; }
    virtual DeviceOrientation PhysicalOrientation() const = 0;
    virtual void SetScreenOrientation(ScreenOrientation orientation) = 0;
    // The text extras of the current launch intent; a missing extra is not in the map.
    virtual std::map<std::string, std::string> LaunchExtras() const = 0;
    virtual bool HasPermission(std::string_view permission) const = 0;
    // Shows the system's request; the answer comes later (HasPermission).
    virtual void RequestPermission(std::string_view permission) = 0;
    virtual void MoveTaskToBack() = 0;
    // Plays a movie file delivered with the app full screen (black background, no controls,
    // filling the screen and cropping the excess) and returns when it has finished. A device
    // without a movie player returns at once.
    virtual void PlayFullScreenMovie(std::string_view /*file*/) {}
    virtual void Quit() = 0;
};

}  // namespace platform

/*
 * Answers each query straight from a field and adds each request to a list, a counter or a flag,
 * with no clock and no pump. Requests do not feed back into the answers, so a scenario that wants
 * a request to have an effect changes the field itself.
 */
#pragma once
// The simulated phone: every answer is a public field a test or scenario sets ("turn the
// device", "launched from a notification", "deny the camera"); every request is recorded.

#include <string>
#include <vector>

#include "platform/device.h"

namespace platform {

class SimDevice final : public Device {
  public:
    bool is_android = true;
    bool is_editor = false;
    std::string unique_id = "sim-device-0001";
    std::string app_version = "2.5";
    ScreenSize screen{1080, 1920};
    float dpi = 420.0f;
    DeviceOrientation orientation = DeviceOrientation::Portrait;
    std::map<std::string, std::string> launch_extras;
    // The camera starts out granted; denying it means removing this entry.
    std::vector<std::string> granted_permissions{kCameraPermission};

    // Recorded requests.
    std::vector<ScreenOrientation> screen_orientations_set;
    std::vector<std::string> permissions_requested;
    std::vector<std::string> movies_played;
    int moved_to_back = 0;
    // Quit() only raises this flag, so the process and the test go on running.
    bool quit = false;

    bool IsAndroid() const override { return is_android; }
    bool IsEditor() const override { return is_editor; }
    std::string UniqueId() const override { return unique_id; }
    std::string AppVersion() const override { return app_version; }
    ScreenSize Screen() const override { return screen; }
    float ScreenDpi() const override { return dpi; }
    DeviceOrientation PhysicalOrientation() const override { return orientation; }
    void SetScreenOrientation(ScreenOrientation value) override {
        screen_orientations_set.push_back(value);
    }
    // Returns a copy, so reading the extras does not use them up: a second call gives the same map
    // until the scenario changes it.
    std::map<std::string, std::string> LaunchExtras() const override { return launch_extras; }
    // Exact string match; an empty list denies everything.
    bool HasPermission(std::string_view permission) const override {
        for (const auto& granted : granted_permissions) {
            if (granted == permission)
                return true;
        }
        return false;
    }
    // Grants nothing: HasPermission keeps its answer until the scenario adds the name to
    // granted_permissions.
    void RequestPermission(std::string_view permission) override {
        permissions_requested.emplace_back(permission);
    }
    void MoveTaskToBack() override { ++moved_to_back; }
    void PlayFullScreenMovie(std::string_view file) override { movies_played.emplace_back(file); }
    void Quit() override { quit = true; }
};

}  // namespace platform

#pragma once
// The desktop standing in for the phone: platform name, device id and version from the
// settings, a fixed portrait screen, no launch extras, the camera permission granted.
// Moving to the background and quitting are recorded for the runner to act on. The intro's
// movie plays through the real decoder once a window gives its presenter (ShowMoviesOn);
// without one, a movie returns at once, as on a device without a movie player.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/host/full_screen_movie.h"

#include "platform/device.h"
#include "platform/settings.h"

namespace platform {

class HostDevice final : public Device {
  public:
    HostDevice(const Settings& settings, std::string device_id, ScreenSize screen = {1080, 1920})
        : is_android_(settings.IsAndroid()),
          unique_id_(std::move(device_id)),
          app_version_(settings.app_version),
          screen_(screen) {}

    bool IsAndroid() const override { return is_android_; }
    bool IsEditor() const override { return false; }
    std::string UniqueId() const override { return unique_id_; }
    std::string AppVersion() const override { return app_version_; }
    ScreenSize Screen() const override { return screen_; }
    DeviceOrientation PhysicalOrientation() const override { return DeviceOrientation::Portrait; }
    void SetScreenOrientation(ScreenOrientation orientation) override {
        orientation_ = orientation;
    }
    std::map<std::string, std::string> LaunchExtras() const override { return {}; }
    bool HasPermission(std::string_view) const override { return true; }
    void RequestPermission(std::string_view) override {}
    void MoveTaskToBack() override { ++moved_to_back_; }
    void Quit() override { quit_requested_ = true; }
    void PlayFullScreenMovie(std::string_view file) override {
        if (movies_)
            PlayFullScreenMovieFile((movie_folder_ / file).string(), *movies_, audio_);
    }

    // Movies delivered with the app live in `folder`; their pictures go to `presenter`, their
    // sound to `audio` (may be null).
    void ShowMoviesOn(MoviePresenter presenter, std::filesystem::path folder, Audio* audio) {
        movies_ = std::move(presenter);
        movie_folder_ = std::move(folder);
        audio_ = audio;
    }

    bool QuitRequested() const { return quit_requested_; }
    int MovedToBack() const { return moved_to_back_; }
    ScreenOrientation Orientation() const { return orientation_; }

  private:
    bool is_android_;
    std::string unique_id_;
    std::string app_version_;
    ScreenSize screen_;
    ScreenOrientation orientation_ = ScreenOrientation::Portrait;
    int moved_to_back_ = 0;
    bool quit_requested_ = false;
    std::optional<MoviePresenter> movies_;
    std::filesystem::path movie_folder_;
    Audio* audio_ = nullptr;
};

}  // namespace platform

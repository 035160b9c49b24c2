#pragma once
// The app's settings: endpoint hosts, the CA file, the device id, the platform name, the app
// version and the data folder. Every key has a compiled-in default (the hosts come from the
// build settings); a JSON settings file, and a scenario's overrides on top of it, change them.
//
// Strict on purpose: an unknown key, a value of the wrong type or a malformed URL is a
// SettingsError naming the key, so a typo in a settings file never silently falls back to a
// default host.
//
// Keys (all strings):
//   content_server  content server root, https, ends with "/"
//   share_host      rebrand share web host, https, no trailing "/"
//   account_api     account service API root, https, ends with "/api/"
//   account_site    account web site, https, no trailing "/"
//   ca_file         extra CA certificates (PEM) to trust instead of the system store; "" = system
//   probe_url       connectivity probe (http or https, answers 204)
//   device_id       "" = generated once and kept in the data folder (see DeviceIdentity)
//   platform        "Android", or another name (requests then say "ios")
//   app_version     e.g. "2.5"
//   data_dir        persistent data folder; "" = $XDG_DATA_HOME/lumora-ar or
//                   ~/.local/share/lumora-ar
//   social_mail_domain  domain of the address a social sign-up falls back to when the
//                   profile has no e-mail ("<profile id>@<domain>"); default "facebook.com"
//   video_player    "sim" (scripted by the scenario's video steps; the default) or "ffmpeg"
//                   (videos decoded for real from the content server)
//   camera          "" = the scripted tracker (scenario steps say what is seen); "file:PATH"
//                   (a video file), "folder:PATH" (numbered pictures) or "v4l2:/dev/videoN"
//                   (a webcam): the vision tracker on that source
//   camera_calibration  an OpenCV calibration file for that camera; "" = a 60 degree
//                   vertical field of view

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    std::string content_server{};
    std::string share_host{};
    std::string account_api{};
    std::string account_site{};
    std::string ca_file{};
    std::string probe_url{};
    std::string device_id{};
    std::string platform{};
    std::string app_version{};
    std::string data_dir{};
    std::string social_mail_domain{};
    std::string video_player{};
    std::string camera{};
    std::string camera_calibration{};

    // The compiled-in defaults.
    static Settings Defaults();
    // Defaults overridden by a JSON object text / a settings file. Throw SettingsError.
    static Settings FromJsonText(std::string_view text);
    static Settings FromFile(const std::filesystem::path& file);

    // Replaces the keys present in `overrides` (a JSON object) and validates the result.
    void Override(const nlohmann::json& overrides);
    // Checks every value's shape; throws SettingsError naming the first bad key.
    void Validate() const;

    bool IsAndroid() const { return platform == "Android"; }
    // data_dir, or the user's default data folder when it is "".
    std::filesystem::path DataDir() const;
};

}  // namespace platform

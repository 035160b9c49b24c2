/*
 * Builds the app's settings in layers and refuses bad ones. Compiled-in defaults come first, then
 * a JSON object laid over them by Override, which looks up each name in one key table and
 * validates the whole result before keeping it. FromFile feeds FromJsonText, which feeds Override,
 * so both loaders apply the same checks. Failures surface as SettingsError, and two getters turn
 * stored text into a usable length or folder.
 */
#include "platform/settings.h"

#include "platform/json_syntax.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "build_settings.h"

namespace platform {
namespace {

// Ties a JSON key to the member it fills, so Override needs no branch per setting.
struct Key {
    const char* name;
    std::string Settings::*field;
};

// A setting must be listed here to be settable from JSON; Override rejects other names as unknown.
constexpr Key kKeys[] = {
    {"content_server", &Settings::content_server},
    {"share_host", &Settings::share_host},
    {"account_api", &Settings::account_api},
    {"account_site", &Settings::account_site},
    {"ca_file", &Settings::ca_file},
    {"probe_url", &Settings::probe_url},
    {"device_id", &Settings::device_id},
    {"platform", &Settings::platform},
    {"app_version", &Settings::app_version},
    {"data_dir", &Settings::data_dir},
    {"social_mail_domain", &Settings::social_mail_domain},
    {"video_player", &Settings::video_player},
    {"camera", &Settings::camera},
    {"camera_calibration", &Settings::camera_calibration},
    {"floor_height", &Settings::floor_height},
};

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a shorter text the subtraction would wrap round and
    // substr would throw std::out_of_range.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

[[noreturn]] void Fail(std::string_view key, std::string_view why) {
    throw SettingsError("setting \"" + std::string(key) + "\": " + std::string(why));
}

// https://<host>[...]: a scheme and a non-empty host.
void RequireHttpsUrl(std::string_view key, std::string_view value) {
    if (!StartsWith(value, "https://")) {
        Fail(key, "must be an https URL, got \"" + std::string(value) + "\"");
    }
    const std::string_view rest = value.substr(8);
    if (rest.empty() || rest.front() == '/' || rest.find(' ') != std::string_view::npos) {
        Fail(key, "must name a host, got \"" + std::string(value) + "\"");
    }
}

void RequireNoTrailingSlash(std::string_view key, std::string_view value) {
    if (EndsWith(value, "/")) {
        Fail(key, "must not end with \"/\" (paths are appended with their own), got \"" +
                      std::string(value) + "\"");
    }
}

}  // namespace

// Members not assigned here stay empty, which Validate accepts for ca_file, camera and
// camera_calibration. Nothing is checked until Override or Validate runs.
Settings Settings::Defaults() {
    Settings settings;
    settings.content_server = build_settings::kContentServer;
    settings.share_host = build_settings::kShareHost;
    settings.account_api = build_settings::kAccountApi;
    settings.account_site = build_settings::kAccountSite;
    settings.probe_url = build_settings::kProbeUrl;
    settings.platform = "Android";
    settings.app_version = build_settings::kAppVersion;
    settings.social_mail_domain = "facebook.com";
    settings.video_player = "sim";
    settings.floor_height = "1.4";
    return settings;
}

Settings Settings::FromJsonText(std::string_view text) {
    // The false turns parse exceptions off; bad text gives a discarded value, reported below as a
    // SettingsError.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        throw SettingsError("settings: not valid JSON");
    Settings settings = Defaults();
    // Validates even when the object is empty, so the compiled-in defaults are checked too.
    settings.Override(document);
    return settings;
}

Settings Settings::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SettingsError("settings file " + file.string() + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // Checked before parsing so that the message can carry the syntax problem found, which
    // FromJsonText's general error lacks.
    if (auto problem = JsonSyntaxProblem(text.str()))
        throw SettingsError(file.string() + ":" + *problem);
    try {
        return FromJsonText(text.str());
    } catch (const SettingsError& error) {
        // Thrown again with the file's path in front, since the inner error knows only the key.
        throw SettingsError(file.string() + ": " + error.what());
    }
}

void Settings::Override(const nlohmann::json& overrides) {
    if (!overrides.is_object())
        throw SettingsError("settings: must be a JSON object");
    // Work happens on a copy: if a key or the final validation fails, the exception leaves the
    // current settings untouched.
    Settings changed = *this;
    for (const auto& [name, value] : overrides.items()) {
        const Key* key = nullptr;
        for (const Key& candidate : kKeys) {
            if (name == candidate.name)
                key = &candidate;
        }
        if (!key)
            Fail(name, "unknown key");
        if (!value.is_string())
            Fail(name, "must be a text, got " + value.dump());
        changed.*(key->field) = value.get<std::string>();
    }
    // Validated once after all keys are in, so the outcome doesn't depend on the order of the
    // keys.
    changed.Validate();
    *this = std::move(changed);
}

// Checks run in a fixed order and the first failure throws, so one error is reported at a time.
void Settings::Validate() const {
    RequireHttpsUrl("content_server", content_server);
    if (!EndsWith(content_server, "/"))
        Fail("content_server", "must end with \"/\"");
    RequireHttpsUrl("share_host", share_host);
    RequireNoTrailingSlash("share_host", share_host);
    RequireHttpsUrl("account_api", account_api);
    if (!EndsWith(account_api, "/api/"))
        Fail("account_api", "must end with \"/api/\"");
    RequireHttpsUrl("account_site", account_site);
    RequireNoTrailingSlash("account_site", account_site);
    if (!StartsWith(probe_url, "https://") && !StartsWith(probe_url, "http://")) {
        Fail("probe_url", "must be an http or https URL, got \"" + probe_url + "\"");
    }
    if (!ca_file.empty() && !std::filesystem::is_regular_file(ca_file)) {
        Fail("ca_file", "no such file: " + ca_file);
    }
    if (platform.empty())
        Fail("platform", "must not be empty");
    if (app_version.empty())
        Fail("app_version", "must not be empty");
    if (social_mail_domain.empty() || social_mail_domain.find_first_of("@/ ") != std::string::npos)
        Fail("social_mail_domain", "must be a bare domain, got \"" + social_mail_domain + "\"");
    if (video_player != "sim" && video_player != "ffmpeg")
        Fail("video_player", "must be \"sim\" or \"ffmpeg\", got \"" + video_player + "\"");
    // Empty is allowed. Otherwise something must follow the colon: in "file:" the colon is at 4
    // and 4 + 1 is not below the size 5, so it fails.
    const bool camera_ok =
        camera.empty() || ((StartsWith(camera, "file:") || StartsWith(camera, "folder:") ||
                            StartsWith(camera, "v4l2:")) &&
                           camera.find(':') + 1 < camera.size());
    if (!camera_ok)
        Fail("camera",
             "must be \"\", \"file:PATH\", \"folder:PATH\" or \"v4l2:/dev/videoN\", got \"" +
                 camera + "\"");
    if (!camera_calibration.empty() && !std::filesystem::is_regular_file(camera_calibration))
        Fail("camera_calibration", "no such file: " + camera_calibration);
    // FloorHeight gives 0.0 for unreadable text, so this one test catches both bad text and
    // lengths of zero or less.
    if (FloorHeight() <= 0.0)
        Fail("floor_height", "must be a length in metres above 0, got \"" + floor_height + "\"");
}

// Returns the height in metres, or 0.0 when the text is no number, has anything after it ("1.4m"
// stops at the "m"), or is 100 or more. from_chars also reads "inf" and "nan", hence the isfinite
// test.
double Settings::FloorHeight() const {
    double metres = 0.0;
    const auto* end = floor_height.data() + floor_height.size();
    const auto [at, error] = std::from_chars(floor_height.data(), end, metres);
    return error == std::errc() && at == end && std::isfinite(metres) && metres < 100.0 ? metres
                                                                                        : 0.0;
}

// The first non-empty choice wins: the setting, XDG_DATA_HOME, HOME, then the working directory. A
// variable set to "" counts as unset. The path is only composed; no folder is created here.
std::filesystem::path Settings::DataDir() const {
    if (!data_dir.empty())
        return data_dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "lumora-ar";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "lumora-ar";
    }
    return std::filesystem::current_path() / "lumora-data";
}

}  // namespace platform

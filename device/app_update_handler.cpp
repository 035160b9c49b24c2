/*
 * Compares the app's version with the one the content server reports and turns the update prompt
 * on or off. Start shows the version and launches CheckAppVersion as a routine, which reads both
 * texts through ReadVersion and stores the outcome in isAppUpdate. The two button handlers act on
 * their own and do not consult that flag.
 */
#include "device/app_update_handler.h"

#include <charconv>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/static_resets.h"
#include "formats/reply_json.h"
#include "platform/device.h"
#include "platform/url_opener.h"
#include "platform/web.h"

engine::Ref<AppUpdateHandler> AppUpdateHandler::Instance;

namespace {
// The flag is static and outlives any one component, so a reset to false is registered for it.
const engine::StaticReset kResetUpdateCheck([] { AppUpdateHandler::isAppUpdate = false; });
}  // namespace

void AppUpdateHandler::Awake() {
    Instance = *this;
}

void AppUpdateHandler::Start() {
    appVersion->SetText(Service<platform::Device>().AppVersion());
    // The version label is already set by now, so it appears in SDK mode too.
    if (!Constant::isSDK)
        StartCoroutine(CheckAppVersion());
}

std::optional<float> AppUpdateHandler::ReadVersion(std::string_view text) {
    // from_chars would also take a leading minus, "inf" or "nan"; requiring a digit in front
    // refuses them, along with ".5".
    if (text.empty() || !(text.front() >= '0' && text.front() <= '9'))
        return std::nullopt;
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The whole text must be used up: "2.5.1" stops after 2.5 and "1e3" stops at the e, so both
    // give nullopt.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Every early co_return leaves isAppUpdate and the prompt as they were; only a completed
// comparison changes them.
engine::Routine AppUpdateHandler::CheckAppVersion() {
    engine::Log("=== CheckAppVersion ===");
    auto url = core::Query(core::ApiUrl("get-current-version.php"))
                   .Add("t", core::RandomT())
                   .Add("rebrand_id", Constant::REBRAND_ID)
                   .Take();
    const std::string version_text = Service<platform::Device>().AppVersion();
    // Read before the request is sent, so an unreadable app version costs no network call.
    const auto current = ReadVersion(version_text);
    if (!current) {
        engine::LogError("App version \"" + version_text + "\" is not a number; no version check");
        co_return;
    }
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
    auto parsed = core::ParseReplyJson(request.Text());
    if (!parsed) {
        engine::LogError(parsed.Error());
        co_return;
    }
    const nlohmann::json& reply = *parsed;
    const auto code = reply.is_object() ? reply.find("error_code") : reply.end();
    // The order matters: code is dereferenced only once the reply is known to be an object that
    // has the key. A 200 sent as a string is refused.
    if (!reply.is_object() || code == reply.end() || !code->is_number() || *code != 200)
        co_return;
    const auto version = reply.find("version");
    // The version must be a JSON string: "2.5" is read, while a bare 2.5 counts as missing.
    const auto server = version != reply.end() && version->is_string()
                            ? ReadVersion(version->get<std::string>())
                            : std::nullopt;
    if (!server) {
        engine::LogError("Server version is not a number; no change");
        co_return;
    }
    // Strictly higher, so equal versions hide the prompt, as does an app ahead of the server.
    isAppUpdate = *server > *current;
    updateAlert->SetActive(isAppUpdate);
}

void AppUpdateHandler::BtnUpdate() {
    // Any device that is not Android gets the iOS page.
    const bool android = Service<platform::Device>().IsAndroid();
    Service<platform::UrlOpener>().Open(android ? Constant::ANDROID_UPDATE : Constant::IOS_UPDATE);
}

void AppUpdateHandler::BtnCancel() {
    Service<platform::Device>().Quit();
}

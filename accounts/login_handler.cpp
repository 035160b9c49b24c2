/*
 * Signs a reader up by e-mail or social network and drives the navigation panel with its browser
 * pages. Both sign-up paths fill sName and sEmail and then meet in LoginRegister, which takes 0
 * for e-mail and 1 for social. A successful verdict is stored in the preferences, and ShowSignedUp
 * draws the screen from there, as Start does on later runs. The browser pages share IsBrowserOpen:
 * OpenRebrandPage sets it, and Update watches it to resume scanning.
 */
#include "accounts/login_handler.h"

#include <vector>

#include "core/constant.h"
#include "core/pref_keys.h"
#include "core/server_verdict.h"
#include "core/timed_message.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "engine/scene_manager.h"
#include "formats/reply_json.h"
#include "platform/ar_tracker.h"
#include "platform/browser.h"
#include "platform/device.h"
#include "platform/settings.h"
#include "platform/social_login.h"
#include "platform/web.h"
#include "video/resume_scanning.h"

namespace {

// Empty parts are kept, so n separators always give n + 1 parts: "a@@b" gives "a", "" and "b", and
// an empty text gives one empty part. The parts are views into the text and must not outlive it.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

// A member as text: a string's characters, any other value's JSON text, "" when missing.
std::string MemberText(const nlohmann::json& object, std::string_view key) {
    auto it = object.find(key);
    // A JSON null counts as missing; otherwise dump would yield the word null as a name or
    // address.
    if (it == object.end() || it->is_null())
        return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

bool LoginHandler::VerifyEmailAddress(std::string_view address) {
    const auto at_parts = SplitAt(address, '@');
    if (at_parts.size() != 2)
        return false;
    const auto dot_parts = SplitAt(at_parts[1], '.');
    return dot_parts.size() >= 2 && !dot_parts.back().empty();
}

void LoginHandler::Start() {
    if (Service<engine::Prefs>().GetString(pref_keys::kEmail).empty())
        return;
    ShowSignedUp();
}

// Reads the preferences, not sEmail, so it gives the same screen at start and right after a
// sign-up. The values must be stored before it is called.
void LoginHandler::ShowSignedUp() {
    const auto& prefs = Service<engine::Prefs>();
    inptEmail->interactable = false;
    btnRegister->interactable = false;
    btnFB->interactable = false;
    inptEmail->SetText(prefs.GetString(pref_keys::kEmail));
    if (prefs.GetInt(pref_keys::kIsFb, pref_keys::kIsFbDefault) == 1)
        txtConnected->SetText("Connected as Facebook");
}

// Polls for the browser's closing. The flag is cleared before scanning resumes, so each closing is
// handled once.
void LoginHandler::Update() {
    if (!IsBrowserOpen || Service<platform::Browser>().IsOpen())
        return;
    IsBrowserOpen = false;
    ResumeScanningAfterBrowser(*this);
}

void LoginHandler::BtnRegister() {
    if (!VerifyEmailAddress(inptEmail->text())) {
        StartCoroutine(ShowMsg("Alert", "Enter correct details"));
        return;
    }
    // This path has no name field, so the fixed word is sent as the name.
    sName = "Email";
    sEmail = inptEmail->text();
    StartCoroutine(LoginRegister(0));
}

void LoginHandler::BtnFB() {
    auto& social = Service<platform::SocialLogin>();
    if (social.IsInitialized()) {
        LogInThroughSocialNetwork();
        return;
    }
    // The callbacks hold a reference to the component instead of a raw this, because they may run
    // after it is gone. The show/hide callback tests it first and then simply does nothing.
    engine::Ref<LoginHandler> self(*this);
    social.Initialize(
        [self] {
            LoginHandler& handler = *self;
            auto& sdk = handler.Service<platform::SocialLogin>();
            if (sdk.IsInitialized() && !sdk.IsLoggedIn())
                handler.LogInThroughSocialNetwork();
            else
                handler.QueryProfile();
        },
        [self](bool shown) {
            if (auto* handler = self.TryGet())
                handler->OnHideApp(shown);
        });
}

void LoginHandler::OnHideApp(bool /*isGameShown*/) {}

void LoginHandler::LogInThroughSocialNetwork() {
    engine::Ref<LoginHandler> self(*this);
    Service<platform::SocialLogin>().LogInWithReadPermissions(
        {"public_profile", "email"},
        [self](const platform::SocialLoginResult& result) { self->OnSocialLogin(result); });
}

void LoginHandler::OnSocialLogin(const platform::SocialLoginResult& result) {
    // An empty raw result ends the attempt before any profile is requested; nothing is sent or
    // stored.
    if (result.raw_result.empty())
        return;
    QueryProfile();
}

void LoginHandler::QueryProfile() {
    engine::Ref<LoginHandler> self(*this);
    Service<platform::SocialLogin>().GraphGet(
        "me?fields=id,name,first_name,email,last_name",
        [self](const platform::SocialGraphResult& result) { self->OnProfile(result); });
}

void LoginHandler::OnProfile(const platform::SocialGraphResult& result) {
    engine::Log("Me...." + result.json);
    auto profile = core::ParseReplyJson(result.json);
    if (!profile || !profile->is_object()) {
        engine::LogError("social profile: not a JSON object" +
                         (result.error.empty() ? std::string() : " (" + result.error + ")"));
        return;
    }
    sName = MemberText(*profile, "name");
    if (profile->contains("email")) {
        sEmail = MemberText(*profile, "email");
    } else {
        // A profile without "email" still needs an address to register: id 42 becomes 42@ followed
        // by the configured social_mail_domain.
        sEmail =
            MemberText(*profile, "id") + "@" + Service<platform::Settings>().social_mail_domain;
    }
    StartCoroutine(LoginRegister(1));
}

void LoginHandler::BtnClose() {
    panel_Register->SetActive(false);
}

// SHOWING mirrors which trigger the animator last received, so every place that sends "show" or
// "hide" has to update it too.
void LoginHandler::BtnOpenNav() {
    if (SHOWING) {
        BtnCloseNav();
        return;
    }
    navigationAnim->SetTrigger("show");
    SHOWING = true;
}

void LoginHandler::BtnCloseNav() {
    navigationAnim->SetTrigger("hide");
    SHOWING = false;
    Service<platform::ArTracker>().SetFocusMode(platform::FocusMode::ContinuousAuto);
}

void LoginHandler::BtnPrivacyPolicy() {
    OpenRebrandPage(Constant::PRIVACY_POLICY, "Privacy Policy");
}

// Hides the panel directly, not through BtnCloseNav, so the tracker's focus mode is left alone
// just before the camera goes off.
void LoginHandler::BtnGettingStarted() {
    navigationAnim->SetTrigger("hide");
    SHOWING = false;
    OpenRebrandPage(Constant::GETTING_STARTED, "Getting Started");
}

void LoginHandler::OpenRebrandPage(const std::string& url, std::string title) {
    // Without this flag Update would never notice the page closing, and ResumeScanningAfterBrowser
    // would not run.
    IsBrowserOpen = true;
    Service<platform::ArTracker>().DisableCamera();
    platform::BrowserOptions options;
    options.page_title = std::move(title);
    Service<platform::Browser>().Open(url, options);
}

engine::Routine LoginHandler::LoginRegister(int isFB) {
    const std::string url =
        core::Query(core::ApiUrl("signupTest.php"))
            .Add("name", core::Typed{sName})
            .Add("device_udid", Service<platform::Device>().UniqueId())
            .Add("email", core::Typed{sEmail})
            .Add("is_facebook", isFB)
            .Add("device_os", core::OsName(Service<platform::Device>().IsAndroid()))
            .Add("t", core::RandomT())
            .Take();
    // Copied before the wait: sEmail can change while the request is under way, and the address
    // stored must be the one that was sent.
    const std::string email = sEmail;
    // Shared ownership lets the request routine write the verdict while this one waits. The
    // optional stays empty when no verdict came.
    auto verdict = std::make_shared<std::optional<core::ServerVerdict>>();
    co_await core::RequestVerdict(&Service<platform::Web>(), url, verdict);
    if (!verdict->has_value())
        co_return;
    const std::string message = (*verdict)->message;
    if (!(*verdict)->succeeded) {
        // Started on its own, since nothing follows it; the controls stay enabled for another try.
        StartCoroutine(ShowMsg("Warning", message));
        co_return;
    }
    auto& prefs = Service<engine::Prefs>();
    // Both values go in before ShowSignedUp, which reads them back.
    prefs.SetString(pref_keys::kEmail, email);
    prefs.SetInt(pref_keys::kIsFb, isFB);
    ShowSignedUp();
    // Awaited, unlike the warning above, so that the sign-up panel closes only after the message
    // has run its course.
    co_await ShowMsg("Alert", message);
    panel_Register->SetActive(false);
}

// The strings are taken by value because a started routine can outlive its caller's variables, as
// with the message in LoginRegister's failure case.
engine::Routine LoginHandler::ShowMsg(std::string title, std::string msg) {
    co_await core::ShowTimedMessage(core::AlertBox(txtTitle, txtDiscription, panel_Alert),
                                    std::move(title), std::move(msg));
}

/*
 * Logs a reader in with the typed e-mail and password and opens the shop's register and password
 * pages. Login starts the doLogin coroutine, which first rules out a failing service, then an
 * unusable reply, and only then acts on "isValid". OnValidLogin stores the identity, judges the
 * expiry date and closes the panel. Outcomes that do not reach its end leave the panel open for
 * another try.
 */
#include "accounts/panel_login.h"

#include "accounts/account_reply.h"
#include "accounts/account_views.h"
#include "core/constant.h"
#include "core/pref_keys.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/ui/input_field.h"
#include "formats/reply_json.h"
#include "platform/browser.h"
#include "platform/calendar.h"
#include "platform/web.h"

using accounts::LogoutEntry;
using engine::ui::InputField;

void Panel_LOGIN::ShowPanel() {
    gameObject().SetActive(true);
}

// Empties the password field so the next opening starts without it, while the e-mail stays. It
// then brings back the scan line, so closing the panel also restores the scanner's look.
void Panel_LOGIN::HidePanel() {
    thisPassword->RequireComponent<InputField>().SetText("");
    gameObject().SetActive(false);
    Panel_Scanline->SetActive(true);
    panel_ScanLineAnimation->SetTrigger("Show");
}

void Panel_LOGIN::Login() {
    engine::Log("Login");
    StartCoroutine(doLogin());
}

void Panel_LOGIN::Register() {
    OpenShopPage(Constant::LUMORA_REGISTER);
}

void Panel_LOGIN::Forgot() {
    OpenShopPage(Constant::LUMORA_FORGOT);
}

void Panel_LOGIN::OpenShopPage(const std::string& url) {
    platform::BrowserOptions options;
    options.back_button_text = "Back";
    options.bar_color = "#EAEAEA";
    options.text_color = "#000000";
    Service<platform::Browser>().Open(url, options);
}

engine::Routine Panel_LOGIN::doLogin() {
    engine::Log("doLogin");
    loadingText->SetText("Logging in...");
    loadingAnimation->SetActive(true);

    // As typed: no trimming, no local check.
    platform::NameValues form{{"email", thisEmail->RequireComponent<InputField>().text()},
                              {"password", thisPassword->RequireComponent<InputField>().text()}};
    const std::string url = Constant::LUMORA_API + "userLogin";
    auto request = Service<platform::Web>().PostForm(url, std::move(form));
    engine::Log(url);
    co_await request;

    // Hidden right after the wait, ahead of every exit below, so no outcome leaves the loading
    // sign on screen.
    loadingAnimation->SetActive(false);
    if (core::ReplyFailed(request)) {
        accounts::ShowAlert(Panel_Alert, "Oops", "Something has gone wrong.");
        co_return;
    }
    // A redirect (the form is not sent on) or a page that is no JSON at all, such as a
    // maintenance page or a captive portal, is the service failing, not an answer about
    // the account: the reader is told, as for a failed request.
    if (request.Status() >= 300 || !core::ParseReplyJson(request.Text())) {
        engine::Log(request.Text());
        engine::LogError("userLogin answered " + std::to_string(request.Status()) +
                         " without a JSON reply");
        accounts::ShowAlert(Panel_Alert, "Oops", "Something has gone wrong.");
        co_return;
    }
    auto reply = accounts::ReadLoggedReply(request.Text());
    // The body is known to be JSON by now, so this exit means it is no object or lacks "isValid".
    // The error line is already written and the stored session is untouched.
    if (!reply)
        co_return;

    auto& prefs = Service<engine::Prefs>();
    // Compares JSON text: the value true matches, while the string "true" still carries quotes and
    // ends in the last branch.
    if (reply->IsValid() == "true") {
        OnValidLogin(*reply);
    } else if (reply->IsValid() == "false") {
        engine::Log("isValid false");
        // A refused login also ends any session stored earlier, because CheckSession takes an
        // empty SESSIONID as logged out. The unknown case below leaves it in place.
        prefs.SetString(pref_keys::kSessionId, "");
        accounts::ShowAlert(Panel_Alert, "Oops",
                            "Please check your email, password and try again.");
        accounts::SetLogoutEntry(Panel_Sidemenu, LogoutEntry::Hidden);
    } else {
        accounts::ShowAlert(Panel_Alert, "Something went wrong",
                            "Please check your email, password and try again.");
        engine::Log("isValid UNKNOWN");
        accounts::SetLogoutEntry(Panel_Sidemenu, LogoutEntry::Hidden);
    }
}

// Each value is stored as soon as it is read, so a reply that breaks off part-way leaves
// what came before it stored (and the panel open).
void Panel_LOGIN::OnValidLogin(const accounts::AccountReply& reply) {
    engine::Log("isValid true");
    auto& prefs = Service<engine::Prefs>();
    auto user = reply.Member("userID");
    if (!user) {
        engine::LogError(user.Error());
        return;
    }
    prefs.SetString(pref_keys::kUserId, *user);
    auto session = reply.Member("sessionID");
    if (!session) {
        engine::LogError(session.Error());
        return;
    }
    prefs.SetString(pref_keys::kSessionId, *session);
    // CheckSession sends this copy, and it survives when SESSIONID is emptied.
    prefs.SetString(pref_keys::kSid, *session);
    prefs.Save();

    auto days_left = accounts::ReadDaysLeft(reply, Service<platform::Calendar>().LocalNow());
    // The session is already saved at this point, so the next start of the scanner finds the
    // reader logged in even though the panel stayed open.
    if (!days_left)
        return;

    // The count is whole: the expiry day itself gives 1 and is accepted, the day after gives 0 and
    // is not. There is no countdown here; CheckSession gives that warning.
    if (*days_left > 0) {
        engine::Log("All good.");
        accounts::ShowAlert(Panel_Alert, "Login successful!", "Have a great day.");
        accounts::SetLogoutEntry(Panel_Sidemenu, LogoutEntry::Shown);
    } else {
        engine::Log("Expired");
        // Takes back the session stored above, so the next stored-session test opens the login
        // panel again.
        prefs.SetString(pref_keys::kSessionId, "");
        accounts::ShowAlert(Panel_Alert, "Account Expired",
                            "Your subscription has expired. Please visit your account to renew.");
        accounts::ShowFooter(Footer_Alert, "Your subscription has expired.");
        accounts::SetLogoutEntry(Panel_Sidemenu, LogoutEntry::Hidden);
    }
    // Reached with an expired subscription too: the credentials were right, so the panel closes
    // and the alert explains the rest.
    HidePanel();
}

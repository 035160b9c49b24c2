/*
 * Chooses between the login panel and the scanner from the stored session, then lets the account
 * service confirm or end that session. The stored SESSIONID acts as the gate: empty means logged
 * out, and clearing it is how a session ends here. SID holds the value that is actually sent.
 * Awake and Start apply the gate without a request, while a return to the foreground goes through
 * CheckInForeground to the CheckSessionValid coroutine, whose good replies continue to
 * OnValidSession and ShowDaysLeft.
 */
#include "accounts/check_session.h"

#include <utility>

#include "accounts/account_reply.h"
#include "accounts/account_views.h"
#include "accounts/panel_login.h"
#include "core/constant.h"
#include "core/pref_keys.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/calendar.h"
#include "platform/web.h"

using accounts::LogoutEntry;

namespace {

// The comparison is strict, so 7 days left still warns and 8 is the first count that does not.
constexpr int kWarningDays = 7;

// DaysLeft has already rounded up to a whole number, so the cast loses nothing; it makes 3 print
// as "3" instead of "3.000000".
std::string WholeDays(float days) {
    return std::to_string(static_cast<long long>(days));
}

}  // namespace

void CheckSession::Awake() {
    ApplyStoredSessionRule();
}

// The exchange sets the launch flag and returns its old value, so only the first call that finds
// it false goes on to the foreground check.
void CheckSession::Start() {
    ApplyStoredSessionRule();
    // The phone tells the app it runs in the foreground once right after launch; this runtime
    // sends no such notice, so the first start of the scanner after launch stands in for it.
    if (!std::exchange(Constant::SESSION_CHECKED_AT_LAUNCH, true))
        OnApplicationPause(false);
}

void CheckSession::OnApplicationPause(bool pause) {
    LogStoredValues();
    if (!pause)
        CheckInForeground();
}

void CheckSession::doCheckSession() {
    StartCoroutine(CheckSessionValid());
}

void CheckSession::ApplyStoredSessionRule() {
    if (Service<engine::Prefs>().GetString(pref_keys::kSessionId).empty()) {
        ShowLoginPanel();
        return;
    }
    Panel_LOGIN->SetActive(false);
    accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Shown);
}

void CheckSession::ShowLoginPanel() {
    engine::Log("Show Login Panel");
    Panel_LOGIN->SetActive(true);
    Panel_LOGIN->RequireComponent<::Panel_LOGIN>().ShowPanel();
    accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Hidden);
}

// Unlike ApplyStoredSessionRule, this hides the logout entry while the answer is pending. If the
// request fails or the reply is unusable, the entry stays hidden.
void CheckSession::CheckInForeground() {
    if (Service<engine::Prefs>().GetString(pref_keys::kSessionId).empty()) {
        ShowLoginPanel();
        return;
    }
    engine::Log("Check Session");
    Panel_LOGIN->SetActive(false);
    accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Hidden);
    StartCoroutine(CheckSessionValid());
}

// The stored values are secrets: only their redacted form reaches the log.
void CheckSession::LogStoredValues() {
    const auto& prefs = Service<engine::Prefs>();
    engine::Log("SESSIONID " + engine::Redacted(prefs.GetString(pref_keys::kSessionId)));
    engine::Log("USERID " + engine::Redacted(prefs.GetString(pref_keys::kUserId)));
}

engine::Routine CheckSession::CheckSessionValid() {
    engine::Log("==CheckSessionValid");
    const auto& prefs = Service<engine::Prefs>();
    const std::string sid = prefs.GetString(pref_keys::kSid);
    const std::string user = prefs.GetString(pref_keys::kUserId);
    engine::Log("SESSIONID " + engine::Redacted(prefs.GetString(pref_keys::kSessionId)));
    engine::Log("SID " + engine::Redacted(sid));
    engine::Log("USERID " + engine::Redacted(user));

    // A stored "abc" with its quotes is sent as abc.
    platform::NameValues form{{"sessionID", accounts::WithoutWrappingQuotes(sid)},
                              {"userID", accounts::WithoutWrappingQuotes(user)}};
    const std::string url = Constant::LUMORA_API + "checkUserSession";
    auto request = Service<platform::Web>().PostForm(url, std::move(form));
    engine::Log("Submitted request to " + url);
    co_await request;
    // A failed request is no verdict on the session: the stored values stay and the login panel is
    // not opened.
    if (core::ReplyFailed(request))
        co_return;

    engine::Log("Successful result");
    auto reply = accounts::ReadLoggedReply(request.Text());
    if (!reply)
        co_return;
    // The text form tells types apart: the JSON value true matches, but the JSON string "true"
    // keeps its quotes, matches neither branch and changes nothing.
    if (reply->IsValid() == "true") {
        OnValidSession(*reply);
    } else if (reply->IsValid() == "false") {
        engine::Log("isValid false");
        // Only SESSIONID is emptied, which is enough for the gate; SID and USERID keep their
        // values.
        Service<engine::Prefs>().SetString(pref_keys::kSessionId, "");
        Panel_LOGIN->SetActive(true);
        Panel_LOGIN->RequireComponent<::Panel_LOGIN>().ShowPanel();
        accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Hidden);
    }
}

void CheckSession::OnValidSession(const accounts::AccountReply& reply) {
    engine::Log("isValid true");
    auto session = reply.Member("sessionID");
    if (!session) {
        engine::LogError(session.Error());
        return;
    }
    auto& prefs = Service<engine::Prefs>();
    // Both keys take the refreshed session: SESSIONID for the gate, SID for the next request.
    // Updating one alone would let the gate and the sent value drift apart.
    prefs.SetString(pref_keys::kSessionId, *session);
    prefs.SetString(pref_keys::kSid, *session);

    // The refreshed session is already stored here, so an unreadable "expires" skips the notices
    // but does not log the reader out.
    if (auto days_left = accounts::ReadDaysLeft(reply, Service<platform::Calendar>().LocalNow()))
        ShowDaysLeft(*days_left);
}

void CheckSession::ShowDaysLeft(float days_left) {
    if (days_left > kWarningDays) {
        engine::Log("All good.");
        Footer_Alert->SetActive(false);
        accounts::ShowAlert(Panel_Alert, "Login successful!", "Have a great day.");
        accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Shown);
        return;
    }
    // Whole counts from 1 to 7 land here; 0 and negative counts fall through to the expired case.
    if (days_left >= 1) {
        const std::string n = WholeDays(days_left);
        engine::Log("You have " + n + " days left.");
        accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Shown);
        std::string text = "You have " + n + " days left. Please visit your account to renew.";
        std::string footer = "Subscription expiring in " + n + " days.";
        // Exact comparison of a float works because the value comes out of ceil.
        if (days_left == 1) {
            engine::Log("Today is your last day.");
            text = "Today is your last day. Please visit your account to renew.";
            footer = "Subscription expiring. Click here";
        }
        accounts::ShowAlert(Panel_Alert, "Login successful!", text);
        accounts::ShowFooter(Footer_Alert, footer);
        return;
    }
    accounts::SetLogoutEntry(Panel_SideMenu, LogoutEntry::Hidden);
    engine::Log("Expired");
    // Undoes the store made in OnValidSession. The login panel is not opened here; it appears when
    // the gate is next tested, at a start or a return to the foreground.
    Service<engine::Prefs>().SetString(pref_keys::kSessionId, "");
    accounts::ShowAlert(Panel_Alert, "Account Expired",
                        "Your subscription has expired. Please visit your account to renew.");
    accounts::ShowFooter(Footer_Alert, "Subscription expired. Click here.");
}

// The login panel against the account service: what each reply shows and stores, on the
// simulated phone whose calendar reads 2024-06-15 09:30.
#include <gtest/gtest.h>

#include "accounts/panel_alert.h"
#include "core/pref_keys.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "engine/ui/button.h"
#include "tests/accounts/account_world.h"

namespace test_support {
namespace {

// One reply of the service and the state expected after it. An empty alert_title or logout_call
// means that none is expected, but an empty session_after is itself compared: the stored session
// must be gone.
struct LoginCase {
    const char* name;
    int status;
    const char* body;
    const char* alert_title;  // "" = no alert shown
    // Compared only when alert_title is not empty.
    const char* alert_text;
    // Includes the quotes that are stored with the id. The old session here means that the reply
    // left it untouched.
    const char* session_after;
    bool panel_open_after;
    bool footer_shown;
    const char* logout_call;  // "" = none
};

class LoginOutcomes : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginOutcomes, ShowAndStoreWhatTheReplySays) {
    const LoginCase& c = GetParam();
    AccountWorld world;
    // A session from before the login lets each case tell kept, replaced and cleared apart.
    world.prefs().SetString(pref_keys::kSessionId, "\"old-session-01\"");
    world.web().Route(AccountWorld::LoginUrl(), {.status = c.status, .body = c.body});
    world.Launch();
    // A stored session keeps the login panel closed at launch, so the test opens it.
    world.Object("panel_Login").SetActive(true);
    world.Field("Panel_LOGIN.thisEmail").SetText("ann@example.com");
    world.Field("Panel_LOGIN.thisPassword").SetText("s3cret pass");
    // Drops what the launch logged, so the counts below cover the login alone.
    world.log.Clear();

    world.Call("Panel_LOGIN.Login");
    // The reply arrives only when time advances, so the loading state can be seen only between the
    // call and Advance.
    EXPECT_TRUE(world.Shown("Panel_LOGIN.loadingAnimation"));
    EXPECT_EQ(world.Text("Panel_LOGIN.loadingText"), "Logging in...");
    world.Advance(0.1);

    EXPECT_FALSE(world.Shown("Panel_LOGIN.loadingAnimation"));
    // Looks at the first character, because comparing a const char* with "" would compare
    // addresses.
    const bool alert_expected = *c.alert_title != '\0';
    EXPECT_EQ(world.Shown("panel_Alert"), alert_expected);
    if (alert_expected) {
        EXPECT_EQ(world.AlertTitle(), c.alert_title);
        EXPECT_EQ(world.AlertText(), c.alert_text);
    }
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSessionId), c.session_after);
    EXPECT_EQ(world.Shown("panel_Login"), c.panel_open_after);
    EXPECT_EQ(world.Shown("Footer_Alert"), c.footer_shown);
    if (c.footer_shown) {
        EXPECT_EQ(world.Text("Footer_Alert.Title"), "Your subscription has expired.");
    }
    if (*c.logout_call != '\0') {
        EXPECT_EQ(world.log.Count(c.logout_call), 1);
    }
    // The sum catches the opposite call as well: with the expected line counted once above, a
    // total of 1 leaves no room for the other. Without a logout_call both must be absent.
    EXPECT_EQ(world.log.Count("showLogout ===") + world.log.Count("hideLogout ==="),
              *c.logout_call != '\0' ? 1 : 0);
    // The password leaves the panel only as a form field, emptied on closing.
    EXPECT_EQ(world.Field("Panel_LOGIN.thisPassword").text(),
              c.panel_open_after ? "s3cret pass" : "");
    // Unlike the password, the address stays in its field even after the panel closes.
    EXPECT_EQ(world.Field("Panel_LOGIN.thisEmail").text(), "ann@example.com");
}

// The session id in its stored form, with the quotes as part of the value.
constexpr const char* kSession = "\"9f8e7d6c5b4a\"";

// The calendar reads 2024-06-15, so "20240615" is still valid and "20240614" has expired, which
// clears the session although the reply brought a new one. "20240616xyz" passes because only the
// first eight digits count. With a missing or unreadable expiry the new session is stored but the
// panel stays open without an alert; without a session id the old one stays. isValid must be a
// JSON boolean: the string "true" gives an alert of its own and keeps the old session, whereas
// false clears it.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoginOutcomes,
    ::testing::Values(
        LoginCase{
            "Today", 200,
            R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240615"})",
            "Login successful!", "Have a great day.", kSession, false, false, "showLogout ==="},
        LoginCase{
            "Tomorrow", 200,
            R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240616xyz"})",
            "Login successful!", "Have a great day.", kSession, false, false, "showLogout ==="},
        LoginCase{
            "Yesterday", 200,
            R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240614"})",
            "Account Expired", "Your subscription has expired. Please visit your account to renew.",
            "", false, true, "hideLogout ==="},
        LoginCase{"Invalid", 200, R"({"isValid":false})", "Oops",
                  "Please check your email, password and try again.", "", true, false,
                  "hideLogout ==="},
        LoginCase{"TrueAsString", 200,
                  R"({"isValid":"true","userID":1,"sessionID":"x","expires":"20240615"})",
                  "Something went wrong", "Please check your email, password and try again.",
                  "\"old-session-01\"", true, false, "hideLogout ==="},
        LoginCase{"HttpError", 500, "oops", "Oops", "Something has gone wrong.",
                  "\"old-session-01\"", true, false, ""},
        // A page that is no JSON, or a redirect, is the service failing: told as such.
        LoginCase{"NotJson", 200, "<html>", "Oops", "Something has gone wrong.",
                  "\"old-session-01\"", true, false, ""},
        LoginCase{"Redirect", 302, R"({"isValid":true})", "Oops", "Something has gone wrong.",
                  "\"old-session-01\"", true, false, ""},
        LoginCase{"JsonButNoObject", 200, "[1]", "", "", "\"old-session-01\"", true, false, ""},
        LoginCase{"NoIsValid", 200, R"({"userID":1})", "", "", "\"old-session-01\"", true, false,
                  ""},
        LoginCase{"NoSessionId", 200, R"({"isValid":true,"userID":1001,"expires":"20240615"})", "",
                  "", "\"old-session-01\"", true, false, ""},
        LoginCase{"NoExpires", 200, R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a"})",
                  "", "", kSession, true, false, ""},
        LoginCase{
            "MalformedExpires", 200,
            R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"2024-06-15"})",
            "", "", kSession, true, false, ""},
        LoginCase{
            "ImpossibleDate", 200,
            R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240231"})", "",
            "", kSession, true, false, ""},
        LoginCase{"NumericExpires", 200,
                  R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":20240615})",
                  "", "", kSession, true, false, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Checks both ends of the credentials' way: the form holds them unchanged, and the log holds
// neither the password nor the session id from the reply.
TEST(LoginPanel, PostsTheCredentialsAsTypedAndNeverLogsThem) {
    AccountWorld world;
    world.web().Route(
        AccountWorld::LoginUrl(),
        {.body =
             R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240615"})"});
    world.Launch();
    // The outer spaces would show any trimming, and the & would split the value if the form were
    // joined by hand without encoding.
    world.Field("Panel_LOGIN.thisEmail").SetText(" ann&bo@example.com ");
    world.Field("Panel_LOGIN.thisPassword").SetText("p&ss word");
    world.Call("Panel_LOGIN.Login");
    world.Advance(0.1);

    auto sent = world.web().RequestsTo(AccountWorld::LoginUrl());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, platform::WebMethod::PostForm);
    const platform::NameValues expected{{"email", " ann&bo@example.com "},
                                        {"password", "p&ss word"}};
    // Compares names and values as pairs, so their order counts too.
    EXPECT_EQ(sent[0].form, expected);
    EXPECT_TRUE(world.log.Contains("doLogin"));
    EXPECT_TRUE(world.log.Contains(AccountWorld::LoginUrl()));
    // These three lines prove that the login did write to the log; an empty log would pass the
    // search below without showing anything.
    EXPECT_TRUE(world.log.Contains("isValid true"));
    for (const auto& line : world.log.Lines()) {
        EXPECT_EQ(line.text.find("9f8e7d6c5b4a"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("p&ss word"), std::string::npos) << line.text;
    }
}

// A JSON string keeps its quotes in storage and a number has none: "abc" is stored as five
// characters, 42 as two.
TEST(LoginPanel, StoresTheJsonTextFormAndFlushesIt) {
    AccountWorld world;
    world.web().Route(
        AccountWorld::LoginUrl(),
        {.body = R"({"isValid":true,"userID":42,"sessionID":"abc","expires":"20240620"})"});
    world.Launch();
    // The fields stay empty here, since the routed reply does not depend on them.
    world.Call("Panel_LOGIN.Login");
    world.Advance(0.1);

    EXPECT_EQ(world.prefs().GetString(pref_keys::kSessionId), "\"abc\"");
    // The login writes the id under both keys. They part later: a logout by the session check
    // clears kSessionId and leaves kSid.
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSid), "\"abc\"");
    EXPECT_EQ(world.prefs().GetString(pref_keys::kUserId), "42");
    EXPECT_EQ(Constant::EXPIRES, "\"20240620\"");
    // Values that were set but not yet saved would still count as changes, so this shows the
    // flush.
    EXPECT_FALSE(world.prefs().HasUnsavedChanges());
}

TEST(LoginPanel, TheLastDayLastsUntilMidnight) {
    AccountWorld world;
    // 23:59:59.5 on the expiry day.
    world.device().calendar.SetStart(platform::LocalSeconds({2024, 6, 15}, 23, 59, 59.5));
    world.web().Route(
        AccountWorld::LoginUrl(),
        {.body =
             R"({"isValid":true,"userID":1001,"sessionID":"9f8e7d6c5b4a","expires":"20240615"})"});
    world.Launch();
    world.Call("Panel_LOGIN.Login");
    world.Advance(0.1);
    EXPECT_EQ(world.AlertText(), "Have a great day.");

    world.Advance(0.5);  // past midnight
    // The first login succeeded and closed the panel, so it is opened again for the second.
    world.Object("panel_Login").SetActive(true);
    world.Call("Panel_LOGIN.Login");
    world.Advance(0.1);
    EXPECT_EQ(world.AlertTitle(), "Account Expired");
}

TEST(LoginPanel, ShopPagesOpenInTheInAppBrowser) {
    AccountWorld world;
    world.Launch();
    world.Call("Panel_LOGIN.Register");
    world.Call("Panel_LOGIN.Forgot");
    const auto& pages = world.device().browser.Pages();
    // Both pages are recorded in the order of the calls, and the size is asserted first because
    // the lines below index into the list.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].url, Constant::LUMORA_REGISTER);
    EXPECT_EQ(pages[1].url, Constant::LUMORA_FORGOT);
    EXPECT_EQ(pages[0].options.back_button_text, "Back");
    EXPECT_EQ(pages[0].options.bar_color, "#EAEAEA");
    EXPECT_EQ(pages[0].options.text_color, "#000000");
    EXPECT_EQ(pages[0].options.page_title, "");
}

// The alert has two ways to close: after ShowPanelLogin the button leads to the login panel, after
// ShowPanel it restarts the scanning animation. The log is not cleared, so the animation's count
// runs 1, 1, 2 through the test.
TEST(AlertPanel, ClosingALoginRequestOpensTheLoginPanelAndAPlainOneResetsScanning) {
    AccountWorld world;
    // With a session stored the launch leaves the login panel closed, so its appearance later can
    // only come from the close button.
    world.prefs().SetString(pref_keys::kSessionId, "\"stored-session\"");
    world.Launch();
    EXPECT_FALSE(world.Shown("panel_Alert"));  // closed on its first frame
    // Closing on the first frame counts as a plain close and gives the starting count of 1.
    EXPECT_EQ(world.log.Count("ShowScanningAnimation()"), 1);
    EXPECT_FALSE(world.Shown("panel_Login"));

    auto& alert = *world.Object("panel_Alert").GetComponent<Panel_Alert>();
    alert.ShowPanelLogin("Attention", "This is premium content. Please subscribe to access.");
    EXPECT_TRUE(world.Shown("panel_Alert"));
    auto& close = *world.Object("panel_Alert").Find("btnClose")->GetComponent<engine::ui::Button>();
    close.Click();
    EXPECT_FALSE(world.Shown("panel_Alert"));
    EXPECT_TRUE(world.Shown("panel_Login"));
    // Still 1: closing a login request does not restart scanning.
    EXPECT_EQ(world.log.Count("ShowScanningAnimation()"), 1);

    alert.ShowPanel("Logged Out", "You have successfully logged out.");
    // ShowPanel resets the flag; otherwise the earlier login request would send this close to the
    // login panel as well.
    EXPECT_EQ(alert.Login, 0);
    close.Click();
    EXPECT_FALSE(world.Shown("panel_Alert"));
    EXPECT_EQ(world.log.Count("ShowScanningAnimation()"), 2);
}

TEST(LoginPanel, ClosingShowsTheScanLine) {
    AccountWorld world;
    world.Launch();
    // Hidden first, so that HidePanel has to bring it back.
    world.Object("panel_ScanLine").SetActive(false);
    world.Call("Panel_LOGIN.HidePanel");
    EXPECT_FALSE(world.Shown("panel_Login"));
    EXPECT_TRUE(world.Shown("panel_ScanLine"));
    // Being active and being animated are separate things: the panel must also have received its
    // trigger.
    EXPECT_EQ(world.Object("panel_ScanLine").GetComponent<engine::Animator>()->LastTrigger(),
              "Show");
    world.Call("Panel_ScanLine.HideMe");
    EXPECT_FALSE(world.Shown("panel_ScanLine"));
}

}  // namespace
}  // namespace test_support

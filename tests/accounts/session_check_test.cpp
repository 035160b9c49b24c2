// The session check at launch and on resume: the days-left thresholds, what is sent back, and
// the logged-out paths. The simulated calendar reads 2024-06-15 09:30 at launch.
#include <gtest/gtest.h>

#include "accounts/account_reply.h"
#include "core/pref_keys.h"
#include "platform/sim/sim_web.h"
#include "tests/accounts/account_world.h"

namespace test_support {
namespace {

// Writes the session straight into the preferences, without a login. Call it before Launch when
// the launch check should find it. Pass `sid` with its wrapping quotes, the form a login stores.
// Both session keys start out equal, so a test can see that an expired or refused session empties
// kSessionId but not kSid.
void StoreSession(World& world, const std::string& sid, const std::string& user) {
    world.prefs().SetString(pref_keys::kSessionId, sid);
    world.prefs().SetString(pref_keys::kSid, sid);
    world.prefs().SetString(pref_keys::kUserId, user);
}

// The session id differs from the ones the tests store, so the preferences show whether the
// reply's id was taken over. `expires` goes into the JSON as it is, so it must not need escaping.
std::string ValidReply(const std::string& expires) {
    return R"({"isValid":true,"sessionID":"fresh-session-77","expires":")" + expires + R"("})";
}

// One expiry date and what the screen, the log and the preferences should show for it. `days_left`
// only names the test case; the body checks the number through the texts. `session_after` is the
// stored form, quotes included, or "" when the session is dropped.
struct Threshold {
    const char* expires;
    int days_left;
    const char* alert_title;
    const char* alert_text;
    const char* footer;  // "" = hidden
    const char* logout_call;
    const char* session_after;
};

class SessionThresholds : public ::testing::TestWithParam<Threshold> {};

TEST_P(SessionThresholds, AlertFooterLogoutEntryAndSession) {
    const Threshold& t = GetParam();
    AccountWorld world;
    StoreSession(world, "\"stored-session\"", "1001");
    // The route has to stand before Launch, since the launch itself sends the request.
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply(t.expires)});
    world.Launch();
    EXPECT_EQ(world.log.Count("hideLogout ==="), 1);  // hidden while the check is in flight
    // Drops the hideLogout line of the launch, so the counts below cover only what the reply
    // causes.
    world.log.Clear();
    world.Advance(0.1);

    EXPECT_TRUE(world.Shown("panel_Alert"));
    EXPECT_EQ(world.AlertTitle(), t.alert_title);
    EXPECT_EQ(world.AlertText(), t.alert_text);
    // The first character tells whether a footer is expected: '\0' means an empty string. Its text
    // is compared only in that case.
    EXPECT_EQ(world.Shown("Footer_Alert"), *t.footer != '\0');
    if (*t.footer != '\0') {
        EXPECT_EQ(world.Text("Footer_Alert.Title"), t.footer);
    }
    EXPECT_EQ(world.log.Count(t.logout_call), 1);
    // Together with the line above, a sum of 1 rules out that the opposite call was logged too.
    EXPECT_EQ(world.log.Count("showLogout ===") + world.log.Count("hideLogout ==="), 1);
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSessionId), t.session_after);
    // kSid takes the fresh id in every row, even the expired one, where kSessionId ends up empty.
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSid), "\"fresh-session-77\"");
    EXPECT_FALSE(world.Shown("panel_Login"));
}

// The rows sit on both sides of each change in wording: 8 and 7 days, 2 and 1, 1 and 0. The expiry
// day counts, so from 15 June the date 20240622 gives 22 - 15 + 1 = 8 and 20240614 gives 0. The
// lambda turns the count into names such as In8Days, so two rows with the same count would clash.
INSTANTIATE_TEST_SUITE_P(
    DaysLeft, SessionThresholds,
    ::testing::Values(
        Threshold{"20240622", 8, "Login successful!", "Have a great day.", "",
                  "showLogout ===", "\"fresh-session-77\""},
        Threshold{"20240621", 7, "Login successful!",
                  "You have 7 days left. Please visit your account to renew.",
                  "Subscription expiring in 7 days.", "showLogout ===", "\"fresh-session-77\""},
        Threshold{"20240616", 2, "Login successful!",
                  "You have 2 days left. Please visit your account to renew.",
                  "Subscription expiring in 2 days.", "showLogout ===", "\"fresh-session-77\""},
        Threshold{"20240615", 1, "Login successful!",
                  "Today is your last day. Please visit your account to renew.",
                  "Subscription expiring. Click here", "showLogout ===", "\"fresh-session-77\""},
        Threshold{"20240614", 0, "Account Expired",
                  "Your subscription has expired. Please visit your account to renew.",
                  "Subscription expired. Click here.", "hideLogout ===", ""}),
    [](const auto& test) { return "In" + std::to_string(test.param.days_left) + "Days"; });

// The stored id has a quote in its middle, so removing every quote, or cutting at the first inner
// one, would fail here. The user id is stored with wrapping quotes this time, while most tests
// store it bare.
TEST(SessionCheck, SendsTheStoredValuesWithoutTheirWrappingQuotes) {
    AccountWorld world;
    StoreSession(world, "\"ab\"cd-session\"", "\"1001\"");
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply("20240630")});
    world.Launch();
    world.Advance(0.1);

    auto sent = world.web().RequestsTo(AccountWorld::SessionUrl());
    ASSERT_EQ(sent.size(), 1u);
    const platform::NameValues expected{{"sessionID", "ab\"cd-session"}, {"userID", "1001"}};
    EXPECT_EQ(sent[0].form, expected);
    EXPECT_TRUE(world.log.Contains("Submitted request to " + AccountWorld::SessionUrl()));
    // Looks for the part behind the inner quote, which a mask that ended at that quote would leave
    // readable. The second search covers the id that arrived in the reply.
    for (const auto& line : world.log.Lines()) {
        EXPECT_EQ(line.text.find("cd-session"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("fresh-session-77"), std::string::npos) << line.text;
    }
}

// The count stays at 1 through the pause, where the launch left it, and reaches 2 only after the
// return. The expiry is far enough off that no warning is involved.
TEST(SessionCheck, EveryResumeChecksAgainAndAPauseSendsNothing) {
    AccountWorld world;
    StoreSession(world, "\"stored-session\"", "1001");
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply("20240630")});
    world.Launch();
    world.Advance(0.1);
    world.runtime().SetPaused(true);
    world.Advance(0.1);
    EXPECT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 1u);
    world.runtime().SetPaused(false);
    world.Advance(0.1);
    EXPECT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 2u);
}

// Nothing is stored, so neither the launch nor the resume has an id to send.
TEST(SessionCheck, WithoutAStoredSessionShowsTheLoginPanelAndSendsNothing) {
    AccountWorld world;
    world.Launch();
    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    world.Advance(0.1);
    EXPECT_TRUE(world.Shown("panel_Login"));
    EXPECT_TRUE(world.log.Contains("Show Login Panel"));
    EXPECT_TRUE(world.web().RequestsTo(AccountWorld::SessionUrl()).empty());
    EXPECT_FALSE(world.log.Contains("showLogout ==="));
}

// The expired reply empties the stored session but leaves the login panel hidden, so the expiry
// alert is what the reader sees. The next resume finds no session and shows the panel without a
// request, hence the count still at 1.
TEST(SessionCheck, AnExpiredSessionShowsTheLoginPanelOnlyAtTheNextResume) {
    AccountWorld world;
    StoreSession(world, "\"stored-session\"", "1001");
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply("20240614")});
    world.Launch();
    world.Advance(0.1);
    EXPECT_FALSE(world.Shown("panel_Login"));
    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    world.Advance(0.1);
    EXPECT_TRUE(world.Shown("panel_Login"));
    EXPECT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 1u);
}

// Unlike an expired session, a refused one brings the login panel at once and raises no alert. The
// reply carries no new id, and kSid keeps the old one.
TEST(SessionCheck, AnInvalidSessionLogsOutAndShowsTheLoginPanel) {
    AccountWorld world;
    StoreSession(world, "\"stored-session\"", "1001");
    world.web().Route(AccountWorld::SessionUrl(), {.body = R"({"isValid":false})"});
    world.Launch();
    world.Advance(0.1);
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSessionId), "");
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSid), "\"stored-session\"");
    EXPECT_TRUE(world.Shown("panel_Login"));
    EXPECT_FALSE(world.Shown("panel_Alert"));
}

// The four replies fail at different stages: the HTTP status, the JSON itself, the type of isValid
// (a string, not a boolean) and an expiry too short to be a date.
TEST(SessionCheck, FailuresAndMalformedRepliesShowNothing) {
    for (const platform::SimReply& reply :
         {platform::SimReply{.status = 503}, platform::SimReply{.body = "not json"},
          platform::SimReply{.body = R"({"isValid":"yes"})"},
          platform::SimReply{
              .body = R"({"isValid":true,"sessionID":"fresh-session-77","expires":"2024"})"}}) {
        // A new world for each reply, so no panel or preference carries over from the one before.
        AccountWorld world;
        StoreSession(world, "\"stored-session\"", "1001");
        world.web().Route(AccountWorld::SessionUrl(), reply);
        world.Launch();
        world.log.Clear();
        world.Advance(0.1);
        EXPECT_FALSE(world.Shown("panel_Alert")) << reply.body;
        EXPECT_FALSE(world.Shown("panel_Login")) << reply.body;
        EXPECT_FALSE(world.Shown("Footer_Alert")) << reply.body;
        EXPECT_FALSE(world.log.Contains("showLogout ===")) << reply.body;  // stays hidden
    }
}

// The result is the difference in calendar days plus one, and the time of day plays no part: the
// first and the last second of 15 June both give 1. The last case crosses a leap day: 29 February
// 2024 to 1 March 2025 is 366 days, so 367.
TEST(DaysLeft, CountsTheExpiryDayAsTheLastOne) {
    const platform::CivilDate june15{2024, 6, 15};
    EXPECT_EQ(accounts::DaysLeft(june15, platform::LocalSeconds(june15, 0, 0, 0)), 1.0f);
    EXPECT_EQ(accounts::DaysLeft(june15, platform::LocalSeconds(june15, 23, 59, 59.9)), 1.0f);
    EXPECT_EQ(accounts::DaysLeft(june15, platform::LocalSeconds({2024, 6, 16})), 0.0f);
    EXPECT_EQ(accounts::DaysLeft(june15, platform::LocalSeconds({2024, 6, 8}, 12)), 8.0f);
    EXPECT_EQ(accounts::DaysLeft({2025, 3, 1}, platform::LocalSeconds({2024, 2, 29}, 12)), 367.0f);
}

// The input is the text form, so a leading quote is required, and whatever follows the eighth
// digit is ignored, as T00 is. The refused ones are 29 February in a common year, seven digits, no
// quote, dashes, year 0, month 13 and empty text.
TEST(DaysLeft, ReadsOnlyEightDigitsOfARealDateAfterTheQuote) {
    EXPECT_EQ(accounts::ReadExpiryDate("\"20240229T00\""), (platform::CivilDate{2024, 2, 29}));
    for (const char* bad : {"\"20230229\"", "\"2024061\"", "20240615", "\"2024-06-15\"",
                            "\"00000101\"", "\"20241301\"", ""}) {
        EXPECT_FALSE(accounts::ReadExpiryDate(bad)) << bad;
    }
}

// A string's text form is its characters in quotes, nothing escaped: the login stores what the
// service sent, and the check sends it back with only the wrapping quotes removed, masked in
// every line.
TEST(SessionCheck, ASessionIdHoldingAQuoteAndABackslashGoesBackAsTheServiceSentIt) {
    AccountWorld world;
    // Once the JSON escapes are decoded, the user id is u\7 and the session id is se"ss\x, seven
    // characters. The wrapping quotes make the nine that are stored.
    world.web().Route(AccountWorld::LoginUrl(),
                      {.body = R"({"isValid":true,"userID":"u\\7","sessionID":"se\"ss\\x",)"
                               R"("expires":"20240630"})"});
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply("20240630")});
    world.Launch();
    world.Call("Panel_LOGIN.Login");
    world.Advance(0.1);
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSessionId), "\"se\"ss\\x\"");  // 9 characters
    EXPECT_EQ(world.prefs().GetString(pref_keys::kSid), "\"se\"ss\\x\"");
    EXPECT_EQ(world.prefs().GetString(pref_keys::kUserId), "\"u\\7\"");

    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    world.Advance(0.1);
    auto sent = world.web().RequestsTo(AccountWorld::SessionUrl());
    ASSERT_EQ(sent.size(), 1u);  // the launch had no session to check
    const platform::NameValues expected{{"sessionID", "se\"ss\\x"}, {"userID", "u\\7"}};
    EXPECT_EQ(sent[0].form, expected);
    // The tail after the inner quote must be masked as well, in the lines of the login and of the
    // check.
    for (const auto& line : world.log.Lines())
        EXPECT_EQ(line.text.find("ss\\x"), std::string::npos) << line.text;
}

// Only the launch and a return from the background check the session: starting the scanner
// scene again (Reset, back from the notification list or markerless mode) sends nothing and
// leaves the alert on screen to what the scene change showed.
TEST(SessionCheck, StartingTheScannerAgainChecksNothingAndAResumeStillDoes) {
    AccountWorld world;
    StoreSession(world, "\"stored-session\"", "1001");
    // Any further check would bring the expired alert back, so an unwanted request would show on
    // screen as well as in the count.
    world.web().Route(AccountWorld::SessionUrl(), {.body = ValidReply("20240610")});  // expired
    world.Launch();
    world.Advance(0.1);
    ASSERT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 1u);
    EXPECT_EQ(world.AlertTitle(), "Account Expired");
    // The expired reply emptied kSessionId. Without a stored session the steps below would send
    // nothing anyway, and the unchanged count would prove nothing.
    StoreSession(world, "\"stored-session\"", "1001");  // as if renewed meanwhile

    // Two round trips away from the scanner scene and back, each step given two seconds to finish
    // its scene change.
    for (const char* step :
         {"NotificationScripts.GotoNotificationScene", "NotificationScripts.BackToMain",
          "AppManager.GoToMarkerless", "MarkerlessHandler.BtnBack"}) {
        world.Call(step);
        world.Advance(2.0);
    }
    world.Call("AppManager.OnRestartButtonClick");
    world.Advance(0.5);
    EXPECT_EQ(world.AlertTitle(), "Reset Complete");
    world.Advance(2.0);
    // An assertion that stops the test, since the checks below mean something only with the
    // scanner scene loaded.
    ASSERT_TRUE(world.runtime().scenes().IsLoaded("Main"));
    EXPECT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 1u);
    EXPECT_NE(world.AlertTitle(), "Account Expired");
    EXPECT_FALSE(world.Shown("panel_Login"));  // the stored session still hides the login panel

    world.runtime().SetPaused(true);
    world.runtime().SetPaused(false);
    world.Advance(0.1);
    // The second request shows that the session could have been sent all along, and that only the
    // resume sent it.
    EXPECT_EQ(world.web().RequestsTo(AccountWorld::SessionUrl()).size(), 2u);
}

}  // namespace
}  // namespace test_support

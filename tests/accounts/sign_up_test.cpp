// The sign-up screen and the registration form against the content server: typed values
// reach it as one query value each, and what a success stores and shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/login_handler.h"
#include "core/pref_keys.h"
#include "core/web_conventions.h"
#include "engine/animator.h"
#include "engine/ui/button.h"
#include "tests/accounts/account_world.h"

namespace test_support {
namespace {

// Fixes the random source at 0.25, which makes the t parameter of each request predictable as
// "t=0.25". The source is set outside the world object, so the destructor puts it back for the
// tests that follow.
class SignUpWorld : public AccountWorld {
  public:
    SignUpWorld() {
        core::SetRandomSource([] { return 0.25; });
    }
    ~SignUpWorld() { core::ResetRandomSource(); }
    // The address without its query; the tests route it as a prefix because the parameters follow
    // it.
    static std::string SignUpUrl() { return Constant::BASE_URL + "AppAPIV6.17/signupTest.php"; }
    static std::string RegisterUrl() {
        return Constant::BASE_URL + "AppAPIV6.17/registerLumora.php";
    }
};

// The check is loose on purpose of its rule: one @, and a dot after it that is not the last
// character. Nothing is required before the @, and spaces, & and double dots pass.
TEST(EmailAddressCheck, NeedsOneAtAndADotWithSomethingAfterIt) {
    EXPECT_TRUE(LoginHandler::VerifyEmailAddress("ann@example.com"));
    EXPECT_TRUE(LoginHandler::VerifyEmailAddress("@example.com"));
    EXPECT_TRUE(LoginHandler::VerifyEmailAddress("a b&c@x..y"));
    // In order: empty, no @, no dot after the @, nothing after the dot, two @ signs, and a dot but
    // no @.
    for (const char* bad :
         {"", "ann", "ann@example", "ann@example.", "a@b@c.com", "ann.example.com"})
        EXPECT_FALSE(LoginHandler::VerifyEmailAddress(bad)) << bad;
}

// Follows a successful sign-up from the typed address to the closed screen: one request, the
// address stored, the field locked, then the message that goes away by itself.
TEST(SignUp, AnEmailSignUpSendsTheAddressAsOneValueAndLocksTheScreen) {
    SignUpWorld world;
    world.web().RoutePrefix(SignUpWorld::SignUpUrl(),
                            {.body = R"({"error_code":200,"error_msg":"Welcome"})"});
    world.Launch();
    world.Object("panel_Register").SetActive(true);
    world.Field("LoginHandler.inptEmail").SetText("a b&c@x.com");
    world.Call("LoginHandler.BtnRegister");
    world.Advance(0.1);

    ASSERT_EQ(world.web().RequestsTo(SignUpWorld::SignUpUrl()).size(), 1u);
    // Compares the whole URL, so the order of the parameters is fixed here as well.
    EXPECT_EQ(world.web().RequestsTo(SignUpWorld::SignUpUrl())[0].url,
              SignUpWorld::SignUpUrl() +
                  "?name=Email&device_udid=sim-device-0001&email=a%20b%26c%40x.com&is_facebook=0"
                  "&device_os=Android&t=0.25");
    // Stored as typed, not in its encoded form.
    EXPECT_EQ(world.prefs().GetString(pref_keys::kEmail), "a b&c@x.com");
    EXPECT_EQ(world.prefs().GetInt(pref_keys::kIsFb), 0);
    EXPECT_FALSE(world.Field("LoginHandler.inptEmail").interactable);
    EXPECT_TRUE(world.Shown("LoginHandler.panel_Alert"));
    EXPECT_EQ(world.Text("LoginHandler.txtTitle"), "Alert");
    EXPECT_EQ(world.Text("LoginHandler.txtDiscription"), "Welcome");
    // Within two seconds the message closes, and the sign-up screen closes with it.
    world.Advance(2.0);
    EXPECT_FALSE(world.Shown("LoginHandler.panel_Alert"));
    EXPECT_FALSE(world.Shown("panel_Register"));
}

TEST(SignUp, AnInvalidAddressOrARefusalLeavesTheControlsUsable) {
    SignUpWorld world;
    // Here error_code is the string "200". Only the number counts as success, so this reply is a
    // refusal in spite of its digits.
    world.web().RoutePrefix(SignUpWorld::SignUpUrl(),
                            {.body = R"({"error_code":"200","error_msg":"Taken"})"});
    world.Launch();
    world.Field("LoginHandler.inptEmail").SetText("ann@example");
    world.Call("LoginHandler.BtnRegister");
    EXPECT_EQ(world.Text("LoginHandler.txtDiscription"), "Enter correct details");
    // The address fails the check on the device, so no request is made.
    EXPECT_TRUE(world.web().RequestsTo(SignUpWorld::SignUpUrl()).empty());

    world.Field("LoginHandler.inptEmail").SetText("ann@example.com");
    world.Call("LoginHandler.BtnRegister");
    world.Advance(0.1);
    EXPECT_EQ(world.Text("LoginHandler.txtTitle"), "Warning");
    EXPECT_EQ(world.Text("LoginHandler.txtDiscription"), "Taken");
    EXPECT_TRUE(world.Field("LoginHandler.inptEmail").interactable);
    // A refused address is not stored; otherwise the next start would show it as the signed-up
    // identity.
    EXPECT_EQ(world.prefs().GetString(pref_keys::kEmail), "");
}

TEST(SignUp, ASocialProfileWithoutEmailSignsUpWithTheFallbackAddress) {
    SignUpWorld world;
    world.device().social_login.graph_result.json = R"({"id":"4711","name":"Ann & Bo Lee"})";
    world.web().RoutePrefix(SignUpWorld::SignUpUrl(),
                            {.body = R"({"error_code":200,"error_msg":"Hi"})"});
    world.Launch();
    world.Call("LoginHandler.BtnFB");
    // Covers several steps in a row: the login, the profile query, and the sign-up request that is
    // made from its result.
    world.Advance(0.2);

    const auto& social = world.device().social_login;
    ASSERT_EQ(social.login_permissions.size(), 1u);
    EXPECT_EQ(social.login_permissions[0], (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_EQ(social.graph_queries,
              (std::vector<std::string>{"me?fields=id,name,first_name,email,last_name"}));
    ASSERT_EQ(world.web().RequestsTo(SignUpWorld::SignUpUrl()).size(), 1u);
    EXPECT_EQ(world.web().RequestsTo(SignUpWorld::SignUpUrl())[0].url,
              SignUpWorld::SignUpUrl() +
                  "?name=Ann%20%26%20Bo%20Lee&device_udid=sim-device-0001&email=4711%40facebook.com"
                  "&is_facebook=1&device_os=Android&t=0.25");
    EXPECT_EQ(world.prefs().GetInt(pref_keys::kIsFb), 1);
    EXPECT_EQ(world.Text("LoginHandler.txtConnected"), "Connected as Facebook");
}

// The identity is stored before Launch because the screen reads it when it starts. Each of the two
// values has its own effect: the address fills the field, and the flag disables the button and
// sets the label.
TEST(SignUp, AStoredIdentityIsShownReadOnlyAtStart) {
    SignUpWorld world;
    world.prefs().SetString(pref_keys::kEmail, "ann@example.com");
    world.prefs().SetInt(pref_keys::kIsFb, 1);
    world.Launch();
    EXPECT_EQ(world.Field("LoginHandler.inptEmail").text(), "ann@example.com");
    EXPECT_FALSE(
        world.Object("LoginHandler.btnFB").GetComponent<engine::ui::Button>()->interactable);
    EXPECT_EQ(world.Text("LoginHandler.txtConnected"), "Connected as Facebook");
}

TEST(SignUp, ClosingTheBrowserRestartsScanningOnce) {
    SignUpWorld world;
    world.Launch();
    // The navigation panel is opened first, so that opening the page has something to close.
    world.Call("LoginHandler.BtnOpenNav");
    world.Call("LoginHandler.BtnGettingStarted");
    EXPECT_FALSE(world.device().tracker.IsCameraEnabled());
    ASSERT_EQ(world.device().browser.Pages().size(), 1u);
    EXPECT_EQ(world.device().browser.Pages()[0].url, Constant::GETTING_STARTED);
    EXPECT_EQ(world.device().browser.Pages()[0].options.page_title, "Getting Started");
    // Half a second with the page still open shows that time alone does not bring the camera back;
    // the Close below does.
    world.Advance(0.5);
    EXPECT_FALSE(world.device().tracker.IsCameraEnabled());

    world.device().browser.Close();
    world.Advance(0.5);
    EXPECT_TRUE(world.device().tracker.IsCameraEnabled());
    // Counts the sound over the whole test, so neither the launch nor the open page may have
    // played it.
    EXPECT_EQ(
        static_cast<int>(std::count(world.device().audio.Played().begin(),
                                    world.device().audio.Played().end(), std::string("StartScan"))),
        1);
    // The navigation panel was closed by the page: one tap opens it again.
    world.Call("LoginHandler.BtnOpenNav");
    EXPECT_EQ(
        world.Object("LoginHandler.navigationAnim").GetComponent<engine::Animator>()->LastTrigger(),
        "show");

    // The privacy policy opens over the open navigation panel, which stays open.
    world.Call("LoginHandler.BtnPrivacyPolicy");
    // The list keeps pages that were closed, so the privacy policy is the second entry.
    ASSERT_EQ(world.device().browser.Pages().size(), 2u);
    EXPECT_EQ(world.device().browser.Pages()[1].url, Constant::PRIVACY_POLICY);
    EXPECT_EQ(world.device().browser.Pages()[1].options.page_title, "Privacy Policy");
    EXPECT_FALSE(world.device().tracker.IsCameraEnabled());
    // The last trigger is still "show", so opening this page did not send the panel a closing one.
    EXPECT_EQ(
        world.Object("LoginHandler.navigationAnim").GetComponent<engine::Animator>()->LastTrigger(),
        "show");
}

// Each press reports only the first field that fails, in the order first name, email, phone. The
// test repairs one field at a time and expects the message to move on to the next.
TEST(Registration, ChecksTheFieldsInOrder) {
    SignUpWorld world;
    world.Launch();
    world.Call("RegForm.BtnRegister");
    EXPECT_EQ(world.Text("RegForm.outputError"), "Please check your first name");
    // A single space is enough for a first name, so the next message is about the address.
    world.Field("RegForm.inputFirstname").SetText(" ");
    world.Field("RegForm.inputEmail").SetText("jo@example");
    world.Call("RegForm.BtnRegister");
    EXPECT_EQ(world.Text("RegForm.outputError"), "Please check your email address");
    world.Field("RegForm.inputEmail").SetText("jo@example.com");
    world.Call("RegForm.BtnRegister");
    EXPECT_EQ(world.Text("RegForm.outputError"), "Please check your phone number");
    // None of the three presses may have sent a request.
    EXPECT_TRUE(world.web().RequestsTo(SignUpWorld::RegisterUrl()).empty());
}

TEST(Registration, RegistersOnceAndTheMessageOutlivesTheForm) {
    SignUpWorld world;
    world.web().RoutePrefix(SignUpWorld::RegisterUrl(),
                            {.body = R"({"error_code":200,"error_msg":"ok"})"});
    world.Launch();
    // The form is open at the start because this device has no registration stored.
    EXPECT_TRUE(world.Shown("RegForm.form"));
    world.Field("RegForm.inputFirstname").SetText("Jo & Ann");
    world.Field("RegForm.inputEmail").SetText("jo@example.com");
    // A plain + in a query is commonly read as a space, and the & would start a new parameter, so
    // the number must go out as %2B1%20555%262.
    world.Field("RegForm.inputPhone").SetText("+1 555&2");
    world.Call("RegForm.BtnRegister");
    world.Advance(0.1);

    ASSERT_EQ(world.web().RequestsTo(SignUpWorld::RegisterUrl()).size(), 1u);
    EXPECT_EQ(world.web().RequestsTo(SignUpWorld::RegisterUrl())[0].url,
              SignUpWorld::RegisterUrl() +
                  "?name=Jo%20%26%20Ann&device_udid=sim-device-0001&email=jo%40example.com"
                  "&phone=%2B1%20555%262&device_os=Android&t=0.25");
    // This flag is what keeps the form hidden at later starts.
    EXPECT_EQ(world.prefs().GetInt(pref_keys::kRegistered), 1);
    EXPECT_EQ(world.prefs().GetString(pref_keys::kEmail), "jo@example.com");
    EXPECT_FALSE(world.Shown("RegForm.form"));
    // The message has a panel of its own, so it stays visible although the form is already hidden.
    EXPECT_TRUE(world.Shown("RegForm.panel_Alert"));
    EXPECT_EQ(world.Text("RegForm.txtTitle"), "Thank you");
    EXPECT_EQ(world.Text("RegForm.txtDiscription"), "You have registered successfully.");
    // The reply came within the first 0.1 seconds, so the message is now 1.8 to 1.9 seconds old
    // and still open. The next 0.2 seconds take it to at least 2.0, when it must be closed.
    world.Advance(1.8);
    EXPECT_TRUE(world.Shown("RegForm.panel_Alert"));
    world.Advance(0.2);
    EXPECT_FALSE(world.Shown("RegForm.panel_Alert"));
}

TEST(Registration, ARegisteredDeviceStartsWithTheFormHidden) {
    SignUpWorld world;
    // Set before Launch, because the form decides at its start whether to show itself.
    world.prefs().SetInt(pref_keys::kRegistered, 1);
    world.Launch();
    EXPECT_FALSE(world.Shown("RegForm.form"));
}

}  // namespace
}  // namespace test_support

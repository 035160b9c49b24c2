// Lead actions on the scanner: timers on the virtual clock, the call-in choices, the opt-in
// checks and the action report, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/scene_manager.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "leads/action_request.h"
#include "leads/call_in_opt_in_controller.h"
#include "platform/sim/sim_web.h"
#include "tests/support/world.h"

namespace test_support {
namespace {

// Runs the scanner's lead pop-ups in a simulated world, from a marker record to the panels, the
// system hand-offs and the action request. Tests pass a Marker record to the controller, move the
// virtual clock, press buttons by alias through Call, then read panels, texts, opened pages and
// recorded requests. The random source is shared by the whole process, so it is fixed for the life
// of a world and reset when the world ends. By default the action URL answers with a success,
// which a test can replace with another reply.
class LeadWorld : public World {
  public:
    LeadWorld() {
        // The action URL ends in a random t value; fixing it lets tests compare whole URLs, ending
        // in t=0.5.
        core::SetRandomSource([] { return 0.5; });
        Start();
        Frame();
        // Matched by prefix because the query string differs from request to request. Success is
        // judged by the error_code inside the body.
        web().RoutePrefix(ActionUrl(),
                          {.body = R"({"error_code":200,"error_msg":"Thanks, we call you"})"});
    }
    ~LeadWorld() { core::ResetRandomSource(); }

    static std::string ActionUrl() { return Constant::BASE_URL + "AppAPIV6.17/action.php"; }
    // Instance is static, so while two worlds are alive it does not depend on which one is asked.
    // Tests with two worlds finish with the first before they build the second.
    CallInOptInController& Leads() { return *CallInOptInController::Instance; }
    std::string Text(std::string_view alias) {
        return Object(alias).GetComponent<engine::ui::Text>()->text();
    }
    engine::ui::InputField& Field(std::string_view alias) {
        return *Object(alias).GetComponent<engine::ui::InputField>();
    }
    void Type(std::string phone, std::string email) {
        Field("CallInOptInController.inpt_Phone").SetText(std::move(phone));
        Field("CallInOptInController.inpt_Email").SetText(std::move(email));
    }
};

// An activity of 1 offers an opt-in and 2 a call-in. The action type is written to both parts of
// the record, but its meaning depends on the activity: for a call-in 0 is phone, 1 mail and 2 a
// web page; for an opt-in 0 asks for a phone number, 1 for an e-mail address and 2 for both.
MarkerInfoRef Marker(int activity, bool on_exit, int duration, int action_type = 0) {
    auto info = std::make_shared<MarkerInfo>();
    info->assets_name = "page1";
    info->activity_type = activity;
    info->on_exit = on_exit;
    info->duration = duration;
    info->message = "Talk to us";
    info->button_text = "Go";
    info->Opt_in.action_type = action_type;
    info->call_in_action.action_type = action_type;
    info->call_in_action.mobile_no = "+15551234";
    info->call_in_action.email_id = "sales@example.com";
    // The stored text really holds a backslash before each slash, which must be gone by the time
    // the page is opened.
    info->call_in_action.url = "https:\\/\\/example.com\\/offer";
    return info;
}

TEST(LeadTimers, ACallInOpensAfterItsDelayUnlessTheContentGoesFirst) {
    LeadWorld world;
    world.Leads().SetMarkerInfo(Marker(2, false, 5));
    // The two steps bracket the 5 second delay: still closed at 4.9, open at 5.1.
    world.Advance(4.9);
    EXPECT_FALSE(world.Shown("panel_CallInPopUp"));
    world.Advance(0.2);
    EXPECT_TRUE(world.Shown("panel_CallInPopUp"));
    EXPECT_TRUE(world.Shown("CoverBG"));
    EXPECT_EQ(world.Text("CallInOptInController.txt_Call_Msg"), "Talk to us");
    EXPECT_EQ(world.Text("CallInOptInController.txt_Call_PositiveBtn"), "Go");
    // The camera is off while the pop-up covers the scanner.
    EXPECT_FALSE(world.device().tracker.IsCameraEnabled());
    EXPECT_TRUE(world.log.Contains("InitCallIn"));

    LeadWorld lost;
    lost.Leads().SetMarkerInfo(Marker(2, false, 5));
    // Losing the content has to cancel both timers; if only the newer one were cancelled, the
    // older would still open the panel.
    lost.Leads().SetMarkerInfo(Marker(2, false, 5));  // two timers pending
    lost.Advance(3.0);
    lost.Leads().OnTrackerLost();
    // Ends at 8 seconds, well past the moment when either timer would have fired.
    lost.Advance(5.0);
    EXPECT_FALSE(lost.Shown("panel_CallInPopUp"));
}

TEST(LeadTimers, AnOnExitOptInOpensTheFrameAfterTheContentIsLost) {
    LeadWorld world;
    // A loss with nothing armed must not be remembered, or it could open the form as soon as a
    // marker is set.
    world.Leads().OnTrackerLost();  // nothing armed: nothing happens
    world.Leads().SetMarkerInfo(Marker(1, true, 0, 1));
    // With on_exit set, time alone opens nothing, even with a duration of 0; only the loss does.
    world.Advance(1.0);
    EXPECT_FALSE(world.Shown("panel_OptInPopUp"));
    world.Leads().OnTrackerLost();
    // The form appears on the frame after the loss, so one frame has to run before looking.
    world.Frame();
    EXPECT_TRUE(world.Shown("panel_OptInPopUp"));
    EXPECT_FALSE(world.Shown("panel_Phone"));
    EXPECT_TRUE(world.Shown("panel_Email"));
}

TEST(LeadTimers, MarkerlessOnExitOffersAtOnce) {
    LeadWorld world;
    // Without a marker there is no loss to wait for: the form opens inside this call, and the
    // duration of 9 plays no part.
    world.Leads().SetMarkerInfoMarkerLess(Marker(1, true, 9, 2));
    EXPECT_TRUE(world.Shown("panel_OptInPopUp"));
    EXPECT_TRUE(world.Shown("panel_Phone"));
    EXPECT_TRUE(world.Shown("panel_Email"));
}

TEST(CallIn, PhoneAndMailGoToTheSystemAfterTheReport) {
    for (int type : {0, 1}) {
        LeadWorld world;
        world.Leads().SetMarkerInfoMarkerLess(Marker(2, true, 0, type));
        world.Call("CallInOptInController.Btn_CallIn_Positive");
        EXPECT_FALSE(world.Shown("panel_CallInPopUp"));
        EXPECT_FALSE(world.Shown("CoverBG"));
        const auto& opened = world.device().url_opener.Opened();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], type == 0 ? "tel://+15551234" : "mailto:sales@example.com?subject=");
        // The report goes out whichever system app is opened. Its email and phone stay empty,
        // since those parameters carry what a user typed, and iscallin=1 sets it apart from an
        // opt-in.
        ASSERT_EQ(world.web().RequestsTo(LeadWorld::ActionUrl()).size(), 1u);
        EXPECT_EQ(world.web().RequestsTo(LeadWorld::ActionUrl())[0].url,
                  LeadWorld::ActionUrl() +
                      "?marker_name=page1&unique_id=sim-device-0001&rebrand_id=Lumora&email=&phone="
                      "&iscallin=1&t=0.5");
        // Gives the reply time to arrive, so the panel's absence is not just a request still
        // pending.
        world.Advance(0.1);
        EXPECT_FALSE(world.Shown("panel_AlertPopUp"));  // no thanks for a call-in
    }
}

TEST(CallIn, AWebPageOpensWithoutBackslashesAndClosingRestartsScanning) {
    LeadWorld external;
    auto ext = Marker(2, true, 0, 2);
    // The value "1" hands the address to the system's opener; without it the page opens in the
    // in-app browser, as the second half shows.
    ext->call_in_action.extBrowser = "1";
    external.Leads().SetMarkerInfoMarkerLess(ext);
    external.Call("CallInOptInController.Btn_CallIn_Positive");
    EXPECT_EQ(external.device().url_opener.Opened(),
              (std::vector<std::string>{"https://example.com/offer"}));
    EXPECT_TRUE(external.device().browser.Pages().empty());

    LeadWorld world;
    world.Leads().SetMarkerInfoMarkerLess(Marker(2, true, 0, 2));
    world.Call("CallInOptInController.Btn_CallIn_Positive");
    ASSERT_EQ(world.device().browser.Pages().size(), 1u);
    EXPECT_EQ(world.device().browser.Pages()[0].url, "https://example.com/offer");
    EXPECT_EQ(world.device().browser.Pages()[0].options.page_title, "");
    EXPECT_TRUE(world.log.Contains("c_url---https://example.com/offer"));
    // However long the page stays open, the camera must stay off; only closing the browser brings
    // scanning back.
    world.Advance(1.0);
    EXPECT_FALSE(world.device().tracker.IsCameraEnabled());
    world.device().browser.Close();
    world.Advance(1.0);
    EXPECT_TRUE(world.device().tracker.IsCameraEnabled());
    // Counts the sound over the world's whole run, so a restart that happened twice would be
    // caught.
    EXPECT_EQ(
        static_cast<int>(std::count(world.device().audio.Played().begin(),
                                    world.device().audio.Played().end(), std::string("StartScan"))),
        1);
}

// One row of the form check. The type selects what is required: 0 the phone, 1 the e-mail, 2 both,
// and an unknown type such as 7 nothing at all.
struct OptInCase {
    int type;
    const char* phone;
    const char* email;
    const char* error;  // "" = sent
};

class OptInChecks : public ::testing::TestWithParam<OptInCase> {};

// Types the row's values into an open form and presses the button. A failing row shows its own
// message and sends nothing; a passing row sends exactly one request.
TEST_P(OptInChecks, FirstFailingCheckDecides) {
    const OptInCase& c = GetParam();
    LeadWorld world;
    world.Leads().SetMarkerInfoMarkerLess(Marker(1, true, 0, c.type));
    world.Type(c.phone, c.email);
    world.Call("CallInOptInController.Btn_OptIn_Positive");
    if (*c.error != '\0') {
        EXPECT_TRUE(world.Shown("panel_ErrorPopUp"));
        EXPECT_EQ(world.Text("CallInOptInController.txtErrorTitle"), "Alert!");
        EXPECT_EQ(world.Text("CallInOptInController.txtErrorMsg"), c.error);
        EXPECT_TRUE(world.web().RequestsTo(LeadWorld::ActionUrl()).empty());
        // The error closes by itself within 2.05 seconds and takes the cover behind it along.
        world.Advance(2.05);
        EXPECT_FALSE(world.Shown("panel_ErrorPopUp"));
        EXPECT_FALSE(world.Shown("CoverBG"));
    } else {
        EXPECT_FALSE(world.Shown("panel_ErrorPopUp"));
        EXPECT_EQ(world.web().RequestsTo(LeadWorld::ActionUrl()).size(), 1u);
    }
}

// For type 2 an empty field is reported before a malformed address. A phone number only has to be
// non-empty, so "x" passes. The e-mail rows mark the pattern's limits: a single letter before the
// @ passes but a single digit does not, a one-letter domain name and the five-letter ending
// "comes" are refused, while a numeric address and a non-ASCII letter are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, OptInChecks,
    ::testing::Values(
        OptInCase{2, "", "ann@example.com", "Please enter mobile number and email id!"},
        OptInCase{2, "555", "", "Please enter mobile number and email id!"},
        OptInCase{2, "555", "ann", "Please enter correct email id!"},
        OptInCase{2, "555", "ann@example.com", ""}, OptInCase{1, "", "", "Please enter email id!"},
        OptInCase{1, "", "ann.example.com", "Please enter correct email id!"},
        OptInCase{1, "", "ann@example.com", ""},
        OptInCase{0, "", "", "Please enter mobile number!"}, OptInCase{0, "x", "", ""},
        OptInCase{7, "", "", ""},
        // The e-mail pattern, through the form.
        OptInCase{1, "", "a@example.com", ""},
        OptInCase{1, "", "7@example.com", "Please enter correct email id!"},
        OptInCase{1, "", "ann@e.com", "Please enter correct email id!"},
        OptInCase{1, "", "ann@example.comes", "Please enter correct email id!"},
        OptInCase{1, "", "ann@192.168.0.1", ""}, OptInCase{1, "", "jöran@example.com", ""}));

TEST(OptIn, ASuccessThanksWithTheServersTextAndSendsTypedValuesEncoded) {
    LeadWorld world;
    world.Leads().SetMarkerInfoMarkerLess(Marker(1, true, 0, 2));
    // Picked for characters that would break a query string: + becomes %2B, the space %20, & %26
    // and @ %40, while ö becomes its two UTF-8 bytes, %C3%B6. A raw & would cut the phone number
    // short.
    world.Type("+1 555&0", "jöran@example.com");
    world.Call("CallInOptInController.Btn_OptIn_Positive");
    // The button is disabled while the request is under way, so a second press cannot send the
    // form twice; it comes back with the reply.
    EXPECT_FALSE(world.Object("CallInOptInController.btn_Opt_Positive")
                     .GetComponent<engine::ui::Button>()
                     ->interactable);
    ASSERT_EQ(world.web().RequestsTo(LeadWorld::ActionUrl()).size(), 1u);
    EXPECT_EQ(world.web().RequestsTo(LeadWorld::ActionUrl())[0].url,
              LeadWorld::ActionUrl() +
                  "?marker_name=page1&unique_id=sim-device-0001&"
                  "rebrand_id=Lumora&email=j%C3%B6ran%40example.com"
                  "&phone=%2B1%20555%260&iscallin=0&t=0.5");
    world.Advance(0.1);
    EXPECT_FALSE(world.Shown("panel_OptInPopUp"));
    EXPECT_TRUE(world.Shown("panel_AlertPopUp"));
    EXPECT_TRUE(world.Shown("CoverBG"));
    EXPECT_EQ(world.Text("CallInOptInController.txtAlertTitle"), "Thank you");
    EXPECT_EQ(world.Text("CallInOptInController.txtAlertMsg"), "Thanks, we call you");
    EXPECT_TRUE(world.Object("CallInOptInController.btn_Opt_Positive")
                    .GetComponent<engine::ui::Button>()
                    ->interactable);
    EXPECT_EQ(world.Field("CallInOptInController.inpt_Email").text(), "");
    world.Call("CallInOptInController.BtnOk_Alert");
    EXPECT_FALSE(world.Shown("panel_AlertPopUp"));
    EXPECT_FALSE(world.Shown("CoverBG"));
}

TEST(OptIn, ARefusalOrAFailureKeepsTheFormOpenWithEmptiedFields) {
    // Three ways to fail: a readable body with an error code other than 200, an HTTP error status,
    // and a body that is not JSON.
    for (const platform::SimReply& reply :
         {platform::SimReply{.body = R"({"error_code":500,"error_msg":"no"})"},
          platform::SimReply{.status = 500}, platform::SimReply{.body = "garbage"}}) {
        LeadWorld world;
        // Takes the place of the success route the constructor set for the same prefix.
        world.web().RoutePrefix(LeadWorld::ActionUrl(), reply);
        world.Leads().SetMarkerInfoMarkerLess(Marker(1, true, 0, 0));
        world.Type("555", "");
        world.Call("CallInOptInController.Btn_OptIn_Positive");
        world.Advance(0.1);
        EXPECT_TRUE(world.Shown("panel_OptInPopUp")) << reply.body;
        EXPECT_FALSE(world.Shown("panel_AlertPopUp")) << reply.body;
        // The fields are emptied although the form stays open, so the user has to type again, with
        // the button usable once more.
        EXPECT_EQ(world.Field("CallInOptInController.inpt_Phone").text(), "") << reply.body;
        EXPECT_TRUE(world.Object("CallInOptInController.btn_Opt_Positive")
                        .GetComponent<engine::ui::Button>()
                        ->interactable);
    }
}

TEST(ActionRequest, TheSocialClickFormEndsWithTheSocialId) {
    // No LeadWorld is built here, so the test sets and resets the random source itself.
    core::SetRandomSource([] { return 0.5; });
    // The social id follows the t value, at the very end of the otherwise ordinary call-in report.
    EXPECT_EQ(leads::SocialClickUrl("page1", "dev-1", "3"),
              Constant::BASE_URL +
                  "AppAPIV6.17/"
                  "action.php?marker_name=page1&unique_id=dev-1&rebrand_id=Lumora&email=&phone="
                  "&iscallin=1&t=0.5&socialID=3");
    core::ResetRandomSource();
}

TEST(Alerts, OpenAlertAndTheNoGroundPlaneCloseGoesBackToTheFirstScene) {
    LeadWorld world;
    world.Leads().OpenAlert("Alert!", "Content Restricted!");
    EXPECT_TRUE(world.Shown("panel_AlertPopUp"));
    EXPECT_EQ(world.Text("CallInOptInController.txtAlertMsg"), "Content Restricted!");
    world.Call("CallInOptInController.BtnOk_Alert_NoGroundPlan");
    // The scene change is looked at after a frame; the hidden alert then belongs to the newly
    // loaded scene.
    world.Frame();
    EXPECT_EQ(world.runtime().scenes().ActiveScene().buildIndex(), 0);
    EXPECT_FALSE(world.Shown("panel_AlertPopUp"));  // the scanner, freshly loaded
}

}  // namespace
}  // namespace test_support

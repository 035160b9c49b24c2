/*
 * Turns an armed marker into a timed pop-up and the user's answer into a server report. The arming
 * calls store the marker, then start a timer or offer at once; OfferAction picks the call-in or
 * opt-in pop-up, and the button handlers feed actionOnAlert, which sends the request and shows the
 * reply. The steps share markerInfo, read through Armed(), so a marker must be set before a pop-up
 * or positive button runs. The pop-ups also share CoverBG, which each one switches on and off
 * itself.
 */
#include "leads/call_in_opt_in_controller.h"

#include <algorithm>
#include <stdexcept>

#include "core/scanner_link.h"
#include "core/server_verdict.h"
#include "core/timed_message.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene_manager.h"
#include "leads/action_request.h"
#include "platform/ar_tracker.h"
#include "platform/browser.h"
#include "platform/device.h"
#include "platform/url_opener.h"
#include "platform/web.h"

// Set in Awake, so if several controllers wake, the last one is the one callers reach.
engine::Ref<CallInOptInController> CallInOptInController::Instance;

namespace {

constexpr int kOptIn = 1;
constexpr int kCallIn = 2;

// The two enums number their cases differently: action_type 1 is the e-mail-only form for an
// opt-in but a mail link for a call-in, and 2 is both fields or a web page. Each must be compared
// only with its own record's action_type.
enum OptInFields { kPhoneOnly = 0, kEmailOnly = 1, kPhoneAndEmail = 2 };
enum CallInKind { kPhoneCall = 0, kEmail = 1, kWebPage = 2 };

}  // namespace

void CallInOptInController::Awake() {
    Instance = *this;
}

// A control run before any marker was armed ends its step with this error, never a null read.
const MarkerInfo& CallInOptInController::Armed() const {
    if (!markerInfo)
        throw std::logic_error("CallInOptInController: no marker armed");
    return *markerInfo;
}

// --- Arming and timing -----------------------------------------------------------------------

void CallInOptInController::SetMarkerInfo(MarkerInfoRef info) {
    markerInfo = std::move(info);
    // Armed() also rejects a null info here, before a timer is started for it.
    if (!Armed().on_exit)
        StartActionTimer();
}

void CallInOptInController::OnTrackerLost() {
    // Losing content with nothing armed is a normal case, so this returns quietly instead of going
    // through the throwing Armed().
    if (!markerInfo)
        return;
    if (markerInfo->on_exit)
        StartActionTimer();
    else
        StopActionTimers();
}

// An on_exit marker is offered at once here, without waiting for its duration, unlike in
// OnTrackerLost.
void CallInOptInController::SetMarkerInfoMarkerLess(MarkerInfoRef info) {
    markerInfo = std::move(info);
    if (!Armed().on_exit)
        StartActionTimer();
    else
        OfferAction();
}

void CallInOptInController::StartActionTimer() {
    // Drops only the handles of finished timers, so the list does not grow with every marker;
    // timers still waiting stay and can still fire.
    std::erase_if(action_timers_,
                  [](const engine::RoutineHandle& timer) { return timer.IsDone(); });
    action_timers_.push_back(StartCoroutine(WaitForAction()));
}

void CallInOptInController::StopActionTimers() {
    for (const auto& timer : action_timers_)
        StopCoroutine(timer);
    action_timers_.clear();
}

engine::Routine CallInOptInController::WaitForAction() {
    // The duration is read when the wait begins, while OfferAction reads the marker again after
    // it. With a 5 s marker replaced during the wait, the new marker is offered when those 5 s
    // end.
    co_await engine::WaitForSeconds(static_cast<float>(Armed().duration));
    OfferAction();
}

// An activity_type other than 1 or 2 offers nothing.
void CallInOptInController::OfferAction() {
    if (Armed().activity_type == kCallIn)
        InitCallIn();
    else if (Armed().activity_type == kOptIn)
        InitOptIn();
}

// --- Offering --------------------------------------------------------------------------------

void CallInOptInController::InitCallIn() {
    txt_Call_Msg->SetText(Armed().message);
    txt_Call_PositiveBtn->SetText(Armed().button_text);
    panel_CallInPopUp->SetActive(true);
    panel_CallInPopUpAnimation->SetTrigger("Show");
    CoverBG->SetActive(true);
    Service<platform::ArTracker>().DisableCamera();
    engine::Log("InitCallIn");
}

void CallInOptInController::InitOptIn() {
    txt_Opt_Msg->SetText(Armed().message);
    txt_Opt_PositiveBtn->SetText(Armed().button_text);
    panel_OptInPopUp->SetActive(true);
    panel_OptInPopUpAnimation->SetTrigger("Show");
    CoverBG->SetActive(true);
    // Both field panels are set in each known case, since the previous marker's form may have left
    // either one on or off.
    switch (Armed().Opt_in.action_type) {
        case kPhoneOnly:
            panel_Phone->SetActive(true);
            panel_Email->SetActive(false);
            break;
        case kEmailOnly:
            panel_Phone->SetActive(false);
            panel_Email->SetActive(true);
            break;
        case kPhoneAndEmail:
            panel_Phone->SetActive(true);
            panel_Email->SetActive(true);
            break;
        default:
            break;
    }
    engine::Log("InitOptIn");
}

// --- Call-in ---------------------------------------------------------------------------------

void CallInOptInController::Btn_CallIn_Positive() {
    const CallIn& call_in = Armed().call_in_action;
    StartCoroutine(actionOnAlert("", "", 1));  // reported first, whatever follows
    switch (call_in.action_type) {
        case kWebPage: {
            panel_CallInPopUp->SetActive(false);
            CoverBG->SetActive(false);
            std::string url = call_in.url;
            std::erase(url, '\\');
            // The flag is text, and only exactly "1" leaves the app; any other value opens the
            // in-app browser.
            if (call_in.extBrowser == "1") {
                Service<platform::UrlOpener>().Open(url);
                break;
            }
            engine::Log("c_url---" + url);
            Service<platform::Browser>().Open(url, platform::BrowserOptions{});
            Service<platform::ArTracker>().DisableCamera();
            // Lets Update start watching for the browser to close; the external opener above never
            // sets it.
            IsBrowserOpen = true;
            break;
        }
        case kEmail:
            panel_CallInPopUp->SetActive(false);
            CoverBG->SetActive(false);
            Service<platform::UrlOpener>().Open("mailto:" + call_in.email_id + "?subject=");
            break;
        case kPhoneCall:
            panel_CallInPopUp->SetActive(false);
            CoverBG->SetActive(false);
            Service<platform::UrlOpener>().Open("tel://" + call_in.mobile_no);
            break;
        default:
            break;
    }
}

void CallInOptInController::Btn_CallIn_Cancel() {
    panel_CallInPopUp->SetActive(false);
    CoverBG->SetActive(false);
}

void CallInOptInController::Update() {
    if (!IsBrowserOpen || Service<platform::Browser>().IsOpen())
        return;
    // Cleared before reporting, so one closing is reported once and later frames return early.
    IsBrowserOpen = false;
    ScannerLink::Report(ScannerLink::Events().browserClosed);
}

// --- Opt-in ----------------------------------------------------------------------------------

std::string CallInOptInController::OptInInputError(const std::string& phone,
                                                   const std::string& email) const {
    switch (Armed().Opt_in.action_type) {
        case kPhoneAndEmail:
            // Presence is checked before format, so a missing phone number is named before a
            // mistyped address. The phone number itself is only checked for being non-empty.
            if (phone.empty() || email.empty())
                return "Please enter mobile number and email id!";
            return validateEmail(email) ? "" : "Please enter correct email id!";
        case kEmailOnly:
            if (email.empty())
                return "Please enter email id!";
            return validateEmail(email) ? "" : "Please enter correct email id!";
        case kPhoneOnly:
            return phone.empty() ? "Please enter mobile number!" : "";
        default:
            return "";
    }
}

void CallInOptInController::Btn_OptIn_Positive() {
    const std::string phone = inpt_Phone->text();
    const std::string email = inpt_Email->text();
    const std::string error = OptInInputError(phone, email);
    engine::Log(email);
    if (!error.empty()) {
        StartCoroutine(ShowMsg("Alert!", error));
        return;
    }
    // Blocks a second press while the request is under way; actionOnAlert enables the button again
    // when it ends.
    btn_Opt_Positive->interactable = false;
    StartCoroutine(actionOnAlert(phone, email, 0));
}

void CallInOptInController::Btn_OptIn_Cancel() {
    EmptyOptInFields();
    panel_OptInPopUp->SetActive(false);
    CoverBG->SetActive(false);
}

void CallInOptInController::EmptyOptInFields() {
    inpt_Email->SetText("");
    inpt_Phone->SetText("");
}

// The texts are taken by value because the routine outlives the button handler whose local strings
// it was given.
engine::Routine CallInOptInController::actionOnAlert(std::string phoneNumber, std::string emailID,
                                                     int isCallIn) {
    // Built before the wait, so a marker armed while the request runs does not change what is
    // reported.
    const std::string url =
        leads::LeadFormUrl(Armed().assets_name, Service<platform::Device>().UniqueId(), emailID,
                           phoneNumber, isCallIn);
    engine::Log(url);
    // Shared with RequestVerdict, which fills it in; it is still empty if no verdict was obtained,
    // hence the has_value() test before it is read.
    auto verdict = std::make_shared<std::optional<core::ServerVerdict>>();
    co_await core::RequestVerdict(&Service<platform::Web>(), url, verdict);
    // Call-ins are reported silently: only an accepted opt-in replaces its form with the thank-you
    // alert.
    if (verdict->has_value() && (*verdict)->succeeded && isCallIn != 1) {
        panel_OptInPopUp->SetActive(false);
        CoverBG->SetActive(false);
        txtAlertTitle->SetText("Thank you");
        txtAlertMsg->SetText((*verdict)->message);
        panel_AlertPopUp->SetActive(true);
        CoverBG->SetActive(true);
    }
    // Whatever the outcome, the form is ready for another try.
    btn_Opt_Positive->interactable = true;
    EmptyOptInFields();
}

engine::Routine CallInOptInController::ShowMsg(std::string title, std::string msg) {
    core::TimedMessageBox box;
    box.title = txtErrorTitle;
    box.text = txtErrorMsg;
    // CoverBG is listed with the error panel, so the timed message handles both together.
    box.panels = {panel_ErrorPopUp, CoverBG};
    co_await core::ShowTimedMessage(std::move(box), std::move(title), std::move(msg));
}

// --- Alert -----------------------------------------------------------------------------------

void CallInOptInController::OpenAlert(std::string title, std::string msg) {
    txtAlertTitle->SetText(std::move(title));
    txtAlertMsg->SetText(std::move(msg));
    panel_AlertPopUp->SetActive(true);
    CoverBG->SetActive(true);
}

void CallInOptInController::BtnOk_Alert() {
    panel_AlertPopUp->SetActive(false);
    CoverBG->SetActive(false);
}

void CallInOptInController::BtnOk_Alert_NoGroundPlan() {
    panel_AlertPopUp->SetActive(false);
    runtime().scenes().LoadScene(0);
}

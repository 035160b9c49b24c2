#pragma once
// Arms, offers and reports a marker's lead action: a call-in (a pop-up whose button phones a
// number, writes an e-mail or opens a web page) or an opt-in (a pop-up form for a phone
// number, an e-mail address or both), sent to the content server as "action.php".
//
// Timing: the action is offered `duration` seconds after the content is handed over
// (on_exit false) or after it is closed or lost (on_exit true). Every start begins one more
// timer; losing the content of an on_exit-false marker stops every pending one. A timer reads
// the marker armed when it ends, so a newer marker's texts win.
//
// Touches: the web client, the AR camera, the in-app browser and URL opener, the scene manager
// (BtnOk_Alert_NoGroundPlan) and its own pop-ups. When its browser closes it tells the scanner
// (ScannerLink browserClosed), which turns the camera on and plays the scan sound.

#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "formats/records.h"
#include "leads/email_validator.h"

class CallInOptInController : public engine::Component {
  public:
    static engine::Ref<CallInOptInController> Instance;
    static constexpr std::string_view MatchEmailPattern = leads::kMatchEmailPattern;

    // The scanner handed a marker's content to its controllers.
    void SetMarkerInfo(MarkerInfoRef info);
    // The markerless view closed its model.
    void SetMarkerInfoMarkerLess(MarkerInfoRef info);
    // The marker's content was closed or lost.
    void OnTrackerLost();
    // The alert pop-up with the given texts.
    void OpenAlert(std::string title, std::string msg);

    // Buttons.
    void Btn_CallIn_Positive();
    void Btn_CallIn_Cancel();
    void Btn_OptIn_Positive();
    void Btn_OptIn_Cancel();
    void BtnOk_Alert();
    // Closes the unsupported-device alert of markerless mode: back to the app's first scene.
    void BtnOk_Alert_NoGroundPlan();

    void InitCallIn();
    void InitOptIn();
    static bool validateEmail(const std::string& email) { return leads::ValidateEmail(email); }

    MarkerInfoRef markerInfo;
    bool IsBrowserOpen = false;
    engine::Ref<engine::GameObject> CoverBG;
    engine::Ref<engine::GameObject> panel_CallInPopUp;
    engine::Ref<engine::Animator> panel_CallInPopUpAnimation;
    engine::Ref<engine::ui::Text> txt_Call_Msg;
    engine::Ref<engine::ui::Text> txt_Call_PositiveBtn;
    engine::Ref<engine::GameObject> panel_OptInPopUp;
    engine::Ref<engine::Animator> panel_OptInPopUpAnimation;
    engine::Ref<engine::ui::Text> txt_Opt_Msg;
    engine::Ref<engine::ui::Text> txt_Opt_PositiveBtn;
    engine::Ref<engine::GameObject> panel_Phone;
    engine::Ref<engine::GameObject> panel_Email;
    engine::Ref<engine::ui::InputField> inpt_Phone;
    engine::Ref<engine::ui::InputField> inpt_Email;
    engine::Ref<engine::ui::Button> btn_Opt_Positive;
    engine::Ref<engine::GameObject> panel_AlertPopUp;
    engine::Ref<engine::ui::Text> txtAlertTitle;
    engine::Ref<engine::ui::Text> txtAlertMsg;
    engine::Ref<engine::GameObject> panel_ErrorPopUp;
    engine::Ref<engine::ui::Text> txtErrorTitle;
    engine::Ref<engine::ui::Text> txtErrorMsg;

  protected:
    void Awake() override;
    // Notices the in-app browser closing on a call-in page.
    void Update() override;

  private:
    const MarkerInfo& Armed() const;
    void StartActionTimer();
    void StopActionTimers();
    void OfferAction();
    // The opt-in form's first failing check, or "" when the input may be sent.
    std::string OptInInputError(const std::string& phone, const std::string& email) const;
    void EmptyOptInFields();

    engine::Routine WaitForAction();
    engine::Routine actionOnAlert(std::string phoneNumber, std::string emailID, int isCallIn);
    engine::Routine ShowMsg(std::string title, std::string msg);

    std::vector<engine::RoutineHandle> action_timers_;
};

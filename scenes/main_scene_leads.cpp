// The scanner scene's leads objects: "CallInOptIn" with the call-in and opt-in pop-ups, the
// alert pop-up, the short-lived error pop-up and the dimming cover behind them.
#include "engine/animator.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "leads/call_in_opt_in_controller.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"

namespace scenes {
namespace {

using engine::ui::InputField;
using engine::ui::Text;
using Leads = CallInOptInController;

// Builds the pop-up hidden and fills the controller's fields as the objects are made. The
// callbacks copy the Ref c, so they do not depend on this function's references after it returns.
void BuildCallInPopUp(Leads& leads, engine::GameObject& holder) {
    engine::Ref<Leads> c(leads);
    auto& panel = Child(holder, "panel_CallInPopUp", Shown::No);
    Bind(leads.panel_CallInPopUp, panel, "CallInOptInController.panel_CallInPopUp");
    Bind(leads.panel_CallInPopUpAnimation, panel.AddComponent<engine::Animator>(),
         "CallInOptInController.panel_CallInPopUpAnimation");
    Bind(leads.txt_Call_Msg, Widget<Text>(panel, "txt_Call_Msg"),
         "CallInOptInController.txt_Call_Msg");
    // Held in a variable because the label has to be made inside it; the cancel button needs no
    // further access, so Tap makes it and attaches its click in one call.
    auto& positive = Child(panel, "btn_Call_Positive");
    BindClick(positive, "CallInOptInController.Btn_CallIn_Positive",
              [c] { c->Btn_CallIn_Positive(); });
    Bind(leads.txt_Call_PositiveBtn, Widget<Text>(positive, "txt_Call_PositiveBtn"),
         "CallInOptInController.txt_Call_PositiveBtn");
    Tap(panel, "btn_Call_Cancel", "CallInOptInController.Btn_CallIn_Cancel",
        [c] { c->Btn_CallIn_Cancel(); });
}

// Same pattern as the call-in pop-up, with two input rows. Row and input are bound separately, so
// the controller can reach a whole row as well as the text typed into it.
void BuildOptInPopUp(Leads& leads, engine::GameObject& holder) {
    engine::Ref<Leads> c(leads);
    auto& panel = Child(holder, "panel_OptInPopUp", Shown::No);
    Bind(leads.panel_OptInPopUp, panel, "CallInOptInController.panel_OptInPopUp");
    Bind(leads.panel_OptInPopUpAnimation, panel.AddComponent<engine::Animator>(),
         "CallInOptInController.panel_OptInPopUpAnimation");
    Bind(leads.txt_Opt_Msg, Widget<Text>(panel, "txt_Opt_Msg"),
         "CallInOptInController.txt_Opt_Msg");

    auto& phone_row = Child(panel, "panel_Phone");
    Bind(leads.panel_Phone, phone_row, "CallInOptInController.panel_Phone");
    auto& phone = Widget<InputField>(phone_row, "inpt_Phone");
    phone.contentType = engine::ui::ContentType::IntegerNumber;
    Bind(leads.inpt_Phone, phone, "CallInOptInController.inpt_Phone");
    auto& email_row = Child(panel, "panel_Email");
    Bind(leads.panel_Email, email_row, "CallInOptInController.panel_Email");
    auto& email = Widget<InputField>(email_row, "inpt_Email");
    email.contentType = engine::ui::ContentType::EmailAddress;
    Bind(leads.inpt_Email, email, "CallInOptInController.inpt_Email");

    auto& positive = Child(panel, "btn_Opt_Positive");
    // The field is bound to what BindClick returns, not to the object `positive`, so the click is
    // attached first and the binding follows in the same statement.
    Bind(leads.btn_Opt_Positive,
         BindClick(positive, "CallInOptInController.Btn_OptIn_Positive",
                   [c] { c->Btn_OptIn_Positive(); }),
         "CallInOptInController.btn_Opt_Positive");
    Bind(leads.txt_Opt_PositiveBtn, Widget<Text>(positive, "txt_Opt_PositiveBtn"),
         "CallInOptInController.txt_Opt_PositiveBtn");
    Tap(panel, "btn_Opt_Cancel", "CallInOptInController.Btn_OptIn_Cancel",
        [c] { c->Btn_OptIn_Cancel(); });
}

// The two pop-ups share a function but no state. The alert has two OK buttons with separate
// callbacks, which LayOutLeads puts on the same spot; the error pop-up is built without a button.
void BuildAlertAndErrorPopUps(Leads& leads, engine::GameObject& holder) {
    engine::Ref<Leads> c(leads);
    auto& alert = Child(holder, "panel_AlertPopUp", Shown::No);
    Bind(leads.panel_AlertPopUp, alert, "CallInOptInController.panel_AlertPopUp");
    Bind(leads.txtAlertTitle, Widget<Text>(alert, "txtAlertTitle"),
         "CallInOptInController.txtAlertTitle");
    Bind(leads.txtAlertMsg, Widget<Text>(alert, "txtAlertMsg"),
         "CallInOptInController.txtAlertMsg");
    Tap(alert, "btnOk", "CallInOptInController.BtnOk_Alert", [c] { c->BtnOk_Alert(); });
    Tap(alert, "btnOkNoGroundPlan", "CallInOptInController.BtnOk_Alert_NoGroundPlan",
        [c] { c->BtnOk_Alert_NoGroundPlan(); });

    auto& error = Child(holder, "panel_ErrorPopUp", Shown::No);
    Bind(leads.panel_ErrorPopUp, error, "CallInOptInController.panel_ErrorPopUp");
    Bind(leads.txtErrorTitle, Widget<Text>(error, "txtErrorTitle"),
         "CallInOptInController.txtErrorTitle");
    Bind(leads.txtErrorMsg, Widget<Text>(error, "txtErrorMsg"),
         "CallInOptInController.txtErrorMsg");
}

}  // namespace

// Accepts a bare canvas so it can be called without the full roots, and hands back the controller
// for such a caller. Everything it makes hangs below "CallInOptIn".
CallInOptInController& BuildLeadController(engine::Scene& scene, engine::GameObject* canvas) {
    auto& holder = Child(scene, canvas, "CallInOptIn");
    auto& leads = holder.AddComponent<CallInOptInController>();
    // The cover first, so every pop-up lies above it.
    Bind(leads.CoverBG, Child(holder, "CoverBG", Shown::No), "CallInOptInController.CoverBG");
    // Sibling order decides what covers what, so calling these in another order changes the
    // stacking: as written, the error pop-up comes last and lies on top.
    BuildCallInPopUp(leads, holder);
    BuildOptInPopUp(leads, holder);
    BuildAlertAndErrorPopUps(leads, holder);
    return leads;
}

void BuildLeadObjects(engine::Scene& scene, MainSceneRoots& roots) {
    BuildLeadController(scene, roots.canvas);
}

// Nothing is left to wire: the fields are bound at build time to objects made under the same
// holder.
void WireLeads(engine::Scene& /*scene*/) {}

}  // namespace scenes

// The scanner scene's accounts objects: the app-wide alert "panel_Alert" (Panel_Alert, with the
// children "txtTitle" and "txtDiscription"), the login panel "panel_Login" (Panel_LOGIN), the
// subscription strip "Footer_Alert", the scan-line switch, "CheckSession", the sign-up screen
// "SignUp" (LoginHandler) and the registration form "RegForm".
//
// Wiring reaches "AppManager" and "panel_ScanLine" (core) and "SideMenu" (menus).
#include "accounts/check_session.h"
#include "accounts/footer_alert.h"
#include "accounts/login_handler.h"
#include "accounts/panel_alert.h"
#include "accounts/panel_login.h"
#include "accounts/reg_form.h"
#include "engine/animator.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "scanner/panel_scan_line.h"
#include "scenes/main_scene_parts.h"
#include "scenes/part_widgets.h"

namespace scenes {
namespace {

using engine::ui::InputField;
using engine::ui::Text;

// Sets up what lies inside the panel. Its links to AppManager and the login panel are made in
// WireAccounts, once those objects exist.
void BuildAlertPanel(engine::Scene& scene, engine::GameObject* canvas) {
    auto& panel = Child(scene, canvas, "panel_Alert");
    auto& alert = panel.AddComponent<Panel_Alert>();
    Bind(alert.title, Widget<Text>(panel, "txtTitle"), "Panel_Alert.title");
    Bind(alert.description, Widget<Text>(panel, "txtDiscription"), "Panel_Alert.description");
    Tap(panel, "btnClose", "Panel_Alert.HidePanel",
        [c = engine::Ref<Panel_Alert>(alert)] { c->HidePanel(); });
}

// The panel starts hidden, and its links to the alert, scan line, side menu and footer follow in
// WireAccounts. One Ref is copied into each tap's callback, so the callbacks do not depend on this
// function's locals.
void BuildLoginPanel(engine::Scene& scene, engine::GameObject* canvas) {
    auto& panel = Child(scene, canvas, "panel_Login", Shown::No);
    auto& login = panel.AddComponent<Panel_LOGIN>();
    engine::Ref<Panel_LOGIN> c(login);
    // Panel_LOGIN's two input fields are bound as objects, so the InputField is added by hand here
    // instead of through Widget, which the other forms use to bind the component itself.
    auto& email = Child(panel, "thisEmail");
    email.AddComponent<InputField>().contentType = engine::ui::ContentType::EmailAddress;
    Bind(login.thisEmail, email, "Panel_LOGIN.thisEmail");
    auto& password = Child(panel, "thisPassword");
    password.AddComponent<InputField>().contentType = engine::ui::ContentType::Password;
    Bind(login.thisPassword, password, "Panel_LOGIN.thisPassword");
    Tap(panel, "btnLogin", "Panel_LOGIN.Login", [c] { c->Login(); });
    Tap(panel, "btnRegister", "Panel_LOGIN.Register", [c] { c->Register(); });
    Tap(panel, "btnForgot", "Panel_LOGIN.Forgot", [c] { c->Forgot(); });
    Tap(panel, "btnClose", "Panel_LOGIN.HidePanel", [c] { c->HidePanel(); });
    // Hidden until a login needs it. The text is its child, so the two appear and disappear
    // together.
    auto& loading = Child(panel, "loadingAnimation", Shown::No);
    Bind(login.loadingAnimation, loading, "Panel_LOGIN.loadingAnimation");
    Bind(login.loadingText, Widget<Text>(loading, "loadingText"), "Panel_LOGIN.loadingText");
}

// No tap is attached here, because the strip's tap runs a method of the login panel; WireAccounts
// adds it.
void BuildFooter(engine::Scene& scene, engine::GameObject* canvas) {
    auto& strip = Child(scene, canvas, "Footer_Alert");
    auto& footer = strip.AddComponent<Footer_Alert>();
    Bind(footer.Title, Widget<Text>(strip, "Title"), "Footer_Alert.Title");
}

// LoginHandler sits on the outer "SignUp" object, while the parts that start hidden are children
// of it. Closing the form therefore leaves the handler's own object active.
void BuildSignUpScreen(engine::Scene& scene, engine::GameObject* canvas) {
    auto& screen = Child(scene, canvas, "SignUp");
    auto& handler = screen.AddComponent<LoginHandler>();
    engine::Ref<LoginHandler> c(handler);

    auto& panel = Child(screen, "panel_Register", Shown::No);
    Bind(handler.panel_Register, panel, "LoginHandler.panel_Register");
    auto& email = Widget<InputField>(panel, "inptEmail");
    email.contentType = engine::ui::ContentType::EmailAddress;
    Bind(handler.inptEmail, email, "LoginHandler.inptEmail");
    Bind(handler.txtConnected, Widget<Text>(panel, "txtConnected"), "LoginHandler.txtConnected");
    // Tap returns the button it made, so one call both wires the click and fills the handler's
    // field. The close button below is not bound, as the handler has no field for it here.
    Bind(handler.btnRegister,
         Tap(panel, "btnRegister", "LoginHandler.BtnRegister", [c] { c->BtnRegister(); }),
         "LoginHandler.btnRegister");
    Bind(handler.btnFB, Tap(panel, "btnFB", "LoginHandler.BtnFB", [c] { c->BtnFB(); }),
         "LoginHandler.btnFB");
    Tap(panel, "btnClose", "LoginHandler.BtnClose", [c] { c->BtnClose(); });

    // Named differently from the handler's field on purpose of lookup: WireAccounts finds the
    // app-wide alert by the name "panel_Alert", and a second object of that name would make the
    // search ambiguous. It is a sibling of panel_Register, so it can show while the form is
    // hidden.
    auto& box = Child(screen, "panel_SignUpAlert", Shown::No);
    Bind(handler.panel_Alert, box, "LoginHandler.panel_Alert");
    Bind(handler.txtTitle, Widget<Text>(box, "txtTitle"), "LoginHandler.txtTitle");
    Bind(handler.txtDiscription, Widget<Text>(box, "txtDiscription"),
         "LoginHandler.txtDiscription");

    // The handler gets the panel's Animator, not the panel. The open button is placed on the
    // screen outside the panel and the close button inside it, so opening does not depend on the
    // panel being in view.
    auto& nav = Child(screen, "navigationPanel");
    Bind(handler.navigationAnim, nav.AddComponent<engine::Animator>(),
         "LoginHandler.navigationAnim");
    Tap(screen, "btnOpenNav", "LoginHandler.BtnOpenNav", [c] { c->BtnOpenNav(); });
    Tap(nav, "btnCloseNav", "LoginHandler.BtnCloseNav", [c] { c->BtnCloseNav(); });
    Tap(nav, "btnPrivacyPolicy", "LoginHandler.BtnPrivacyPolicy", [c] { c->BtnPrivacyPolicy(); });
    Tap(nav, "btnGettingStarted", "LoginHandler.BtnGettingStarted",
        [c] { c->BtnGettingStarted(); });
}

// RegForm is on the holder, with the form and the message box as separate children, so hiding
// either one leaves the component's object active.
void BuildRegistrationForm(engine::Scene& scene, engine::GameObject* canvas) {
    auto& holder = Child(scene, canvas, "RegForm");
    auto& reg = holder.AddComponent<RegForm>();
    engine::Ref<RegForm> c(reg);

    auto& form = Child(holder, "panel_RegForm");
    Bind(reg.form, form, "RegForm.form");
    Bind(reg.inputFirstname, Widget<InputField>(form, "inputFirstname"), "RegForm.inputFirstname");
    auto& email = Widget<InputField>(form, "inputEmail");
    email.contentType = engine::ui::ContentType::EmailAddress;
    Bind(reg.inputEmail, email, "RegForm.inputEmail");
    Bind(reg.inputPhone, Widget<InputField>(form, "inputPhone"), "RegForm.inputPhone");
    // Inside the form, unlike the message box below, so an error shown here goes away with the
    // form.
    Bind(reg.outputError, Widget<Text>(form, "outputError"), "RegForm.outputError");
    Bind(reg.btnRegister,
         Tap(form, "btnRegister", "RegForm.BtnRegister", [c] { c->BtnRegister(); }),
         "RegForm.btnRegister");
    Tap(form, "btnClose", "RegForm.closeForm", [c] { c->closeForm(); });

    // Beside the form, not in it: the message stays up after the form closes.
    auto& box = Child(holder, "panel_RegFormAlert", Shown::No);
    // Bound as RegForm.panel_Alert but given its own object name, which keeps it apart from the
    // app-wide "panel_Alert" that WireAccounts looks up.
    Bind(reg.panel_Alert, box, "RegForm.panel_Alert");
    Bind(reg.txtTitle, Widget<Text>(box, "txtTitle"), "RegForm.txtTitle");
    Bind(reg.txtDiscription, Widget<Text>(box, "txtDiscription"), "RegForm.txtDiscription");
}

}  // namespace

// First of two steps: it creates the objects and fills the fields that stay within each one. Links
// between objects wait for WireAccounts, since some of the targets are made by other parts of the
// scene.
void BuildAccountObjects(engine::Scene& scene, MainSceneRoots& roots) {
    BuildFooter(scene, roots.canvas);
    BuildLoginPanel(scene, roots.canvas);
    BuildAlertPanel(scene, roots.canvas);
    // The switch has an object of its own, apart from the panel_ScanLine it is later given, so it
    // does not go inactive along with that panel.
    auto& switcher = Child(scene, roots.canvas, "ScanLineSwitch");
    switcher.AddComponent<Panel_ScanLine>();
    // Has nothing to draw, so it is created at the root of the scene and not under the canvas.
    scene.CreateGameObject("CheckSession").AddComponent<CheckSession>();
    BuildSignUpScreen(scene, roots.canvas);
    BuildRegistrationForm(scene, roots.canvas);
}

// Second step: call it after BuildAccountObjects and after AppManager, panel_ScanLine and SideMenu
// have been created. Objects are found by name, so renaming one in its builder means changing the
// name here as well.
void WireAccounts(engine::Scene& scene) {
    auto& alert_object = RequireObject(scene, "panel_Alert");
    auto& login_object = RequireObject(scene, "panel_Login");
    auto& footer_object = RequireObject(scene, "Footer_Alert");
    auto& scan_line = RequireObject(scene, "panel_ScanLine");
    auto& side_menu = RequireObject(scene, "SideMenu");

    // The alert and the login panel refer to each other, so neither could be fully wired while it
    // was being built; both must exist first.
    auto& alert = alert_object.RequireComponent<Panel_Alert>();
    Bind(alert.AppManager, RequireObject(scene, "AppManager"), "Panel_Alert.AppManager");
    Bind(alert.Panel_Login, login_object, "Panel_Alert.Panel_Login");

    auto& login = login_object.RequireComponent<Panel_LOGIN>();
    Bind(login.Panel_Alert, alert_object, "Panel_LOGIN.Panel_Alert");
    Bind(login.Panel_Scanline, scan_line, "Panel_LOGIN.Panel_Scanline");
    Bind(login.Panel_Sidemenu, side_menu, "Panel_LOGIN.Panel_Sidemenu");
    // The Animator is required, not added, so it has to be on panel_ScanLine before this runs.
    Bind(login.panel_ScanLineAnimation, scan_line.RequireComponent<engine::Animator>(),
         "Panel_LOGIN.panel_ScanLineAnimation");
    Bind(login.Footer_Alert, footer_object, "Panel_LOGIN.Footer_Alert");
    // The strip's notices invite a tap: it opens the shop's subscription page.
    BindClick(footer_object, "Footer_Alert.OpenSubscription",
              [c = engine::Ref<Panel_LOGIN>(login)] { c->Register(); });

    auto& switcher = RequireObject(scene, "ScanLineSwitch").RequireComponent<Panel_ScanLine>();
    Bind(switcher.ScanUI, scan_line, "Panel_ScanLine.ScanUI");
    // ShowMe and HideMe have no button here; they are registered as named operations alone.
    BindOperation(scene, "Panel_ScanLine.ShowMe",
                  [c = engine::Ref<Panel_ScanLine>(switcher)] { c->ShowMe(); });
    BindOperation(scene, "Panel_ScanLine.HideMe",
                  [c = engine::Ref<Panel_ScanLine>(switcher)] { c->HideMe(); });

    // CheckSession receives the same login, alert, side menu and footer objects as the panels
    // above, as whole objects and not components, so a change it makes to one of them is seen by
    // the others.
    auto& check = RequireObject(scene, "CheckSession").RequireComponent<CheckSession>();
    Bind(check.Panel_LOGIN, login_object, "CheckSession.Panel_LOGIN");
    Bind(check.Panel_Alert, alert_object, "CheckSession.Panel_Alert");
    Bind(check.Panel_SideMenu, side_menu, "CheckSession.Panel_SideMenu");
    Bind(check.Footer_Alert, footer_object, "CheckSession.Footer_Alert");
}

}  // namespace scenes

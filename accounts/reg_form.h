#pragma once
// The one-time registration form: first name, e-mail address and phone number, registered with
// the content server for this rebrand. It shows itself until a registration has succeeded once
// on the device ("Registered" 1), then stays hidden for good. Input errors go to the form's
// error line; the server's answer shows in the form's own message box for 2 s, which stays up
// after the form has closed (the controller sits on a holder object that stays active; `form`
// is the form itself).
//
// Touches: the stored preferences, the web client and its own objects.

#include <string>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

class RegForm : public engine::Component {
  public:
    // The register button: checks the fields, then sends one request per tap.
    void BtnRegister();
    // Hides the form.
    void closeForm();

    engine::Ref<engine::ui::Text> txtTitle;
    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::GameObject> panel_Alert;  // the form's own message box
    engine::Ref<engine::ui::InputField> inputFirstname;
    engine::Ref<engine::ui::InputField> inputEmail;
    engine::Ref<engine::ui::InputField> inputPhone;
    engine::Ref<engine::ui::Text> outputError;
    std::string sFirstname;
    std::string sEmail;
    std::string sPhone;
    engine::Ref<engine::ui::Button> btnRegister;
    engine::Ref<engine::GameObject> form;  // the form's panel (shown or hidden)

  protected:
    // Hidden once registered, shown otherwise.
    void Start() override;

  private:
    // The first failing check's message, or "" when all pass.
    std::string FirstInputError() const;
    engine::Routine SubmitRegister();
    engine::Routine ShowMsg(std::string title, std::string msg);
};

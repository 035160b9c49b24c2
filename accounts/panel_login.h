#pragma once
// The e-mail and password login form of the textbook shop's account service, with links to the
// shop's subscription and password-reset pages. A login posts the credentials, stores the
// returned session ("SESSIONID", its copy "SID") and user id ("USERID") in their JSON text form,
// works out the subscription days left from the returned expiry date, and reports the outcome
// in the app-wide alert (and, for an expired account, the footer strip).
//
// Touches: the stored preferences, the web client, the in-app browser, the calendar, and the
// alert, scan-line, side-menu and footer objects it holds. The password is never stored or
// logged: it lives only in its input field, which the panel empties on closing.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/text.h"

namespace accounts {
class AccountReply;
}

class Panel_LOGIN : public engine::Component {
  public:
    // Makes the login panel visible.
    void ShowPanel();
    // The close control, also run after a valid login: empties the password, hides the panel,
    // shows the scan line and fires its "Show". The e-mail keeps its text.
    void HidePanel();
    // The login button: starts one login request per tap.
    void Login();
    // The shop's subscription page / password-reset page in the in-app browser.
    void Register();
    void Forgot();

    engine::Ref<engine::GameObject> Panel_Alert;
    engine::Ref<engine::GameObject> Panel_Scanline;
    engine::Ref<engine::GameObject> Panel_Sidemenu;
    engine::Ref<engine::Animator> panel_ScanLineAnimation;
    engine::Ref<engine::GameObject> Footer_Alert;
    engine::Ref<engine::GameObject> thisEmail;
    engine::Ref<engine::GameObject> thisPassword;
    engine::Ref<engine::GameObject> loadingAnimation;
    engine::Ref<engine::ui::Text> loadingText;

  private:
    engine::Routine doLogin();
    void OnValidLogin(const accounts::AccountReply& reply);
    void OpenShopPage(const std::string& url);
};

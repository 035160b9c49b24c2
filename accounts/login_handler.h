#pragma once
// The sign-up screen: a reader signs up with a typed e-mail address or through the social
// network's login, and the app sends one sign-up request to the content server, remembers the
// address ("Email") and the channel ("IsFB"), and from then on shows that identity read-only
// with the sign-up controls disabled. Its navigation panel opens the rebrand's privacy policy
// and getting-started pages in the in-app browser, with the AR camera off while one is open.
//
// Separate from the account-service login (Panel_LOGIN): it never touches the login session.
// Touches: the stored preferences, the web client, the social login, the in-app browser, the AR
// tracker's camera, the AudioManager of the loaded scenes, and its own screen's objects.

#include <string>
#include <string_view>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

namespace platform {
struct SocialLoginResult;
struct SocialGraphResult;
}  // namespace platform

class LoginHandler : public engine::Component {
  public:
    // Exactly one "@", at least one "." after it, and a non-empty last part after the last ".".
    // Nothing else is tested (an empty part before the "@" passes).
    static bool VerifyEmailAddress(std::string_view address);

    // E-mail sign-up / social sign-up.
    void BtnRegister();
    void BtnFB();
    // Hides the sign-up panel.
    void BtnClose();
    // The navigation panel: toggles / closes it.
    void BtnOpenNav();
    void BtnCloseNav();
    // The rebrand's pages in the in-app browser (the camera is off while they show).
    void BtnPrivacyPolicy();
    void BtnGettingStarted();
    // The social login's callback while its dialog hides or shows the app: nothing to do.
    void OnHideApp(bool isGameShown);

    engine::Ref<engine::ui::InputField> inptEmail;
    engine::Ref<engine::ui::Text> txtTitle;
    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::ui::Text> txtConnected;
    engine::Ref<engine::GameObject> panel_Register;
    engine::Ref<engine::GameObject> panel_Alert;  // this screen's own message box
    engine::Ref<engine::ui::Button> btnFB;
    engine::Ref<engine::ui::Button> btnRegister;
    std::string sName;
    std::string sEmail;
    engine::Ref<engine::Animator> navigationAnim;
    bool IsBrowserOpen = false;
    bool SHOWING = false;

  protected:
    void Start() override;
    void Update() override;

  private:
    // Shows the stored identity read-only, with both sign-up buttons disabled.
    void ShowSignedUp();
    void LogInThroughSocialNetwork();
    void OnSocialLogin(const platform::SocialLoginResult& result);
    void QueryProfile();
    void OnProfile(const platform::SocialGraphResult& result);
    void OpenRebrandPage(const std::string& url, std::string title);
    engine::Routine LoginRegister(int isFB);
    engine::Routine ShowMsg(std::string title, std::string msg);
};

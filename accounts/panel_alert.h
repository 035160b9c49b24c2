#pragma once
// The app-wide message box: a title, a description and one close control. The login and
// session-check outcomes, the premium-content notice and the logout confirmation show here.
// Two modes, set by the last Show call: plain (closing returns the scanner to its scanning
// look) and login request (closing opens the login panel). It never closes by itself.
//
// Touches its own object, the login panel's object and AppManager. Callers holding the alert's
// object may make it visible first; ShowPanel does so too.

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/ui/text.h"

class Panel_Alert : public engine::Component {
  public:
    // Shows the alert; closing it returns the scanner to scanning.
    void ShowPanel(std::string theTitle, std::string theDescription);
    // Shows the alert; closing it opens the login panel.
    void ShowPanelLogin(std::string theTitle, std::string theDescription);
    // The close control: opens the login panel (login request) or runs the scanning reset
    // (plain), then hides the alert. The mode stays as it was.
    void HidePanel();

    engine::Ref<engine::ui::Text> title;
    engine::Ref<engine::ui::Text> description;
    engine::Ref<engine::GameObject> AppManager;  // the object carrying AppManager
    engine::Ref<engine::GameObject> Panel_Login;
    std::int32_t Login = 0;  // 1: opened by ShowPanelLogin

  protected:
    // The scene starts with the alert closed and the scanner in its scanning look.
    void Start() override;

  private:
    void Show(std::string theTitle, std::string theDescription, std::int32_t login);
};

#pragma once
// The app-wide message box. Placeholder until the account panels land: it records the calls.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"

class Panel_Alert : public engine::Component {
  public:
    // Shows the alert; closing it returns the scanner to scanning.
    void ShowPanel(std::string theTitle, std::string theDescription);
    // Shows the alert; closing it opens the login panel.
    void ShowPanelLogin(std::string theTitle, std::string theDescription);
    void HidePanel();
};

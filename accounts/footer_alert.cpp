/*
 * Switches its own game object on and off to show one line of text.
 */
#include "accounts/footer_alert.h"

void Footer_Alert::Start() {
    HidePanel();
}

void Footer_Alert::ShowPanel(std::string theTitle) {
    gameObject().SetActive(true);
    Title->SetText(std::move(theTitle));
}

void Footer_Alert::HidePanel() {
    gameObject().SetActive(false);
}

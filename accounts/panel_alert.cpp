/*
 * Fills and shows a message box; both public show methods meet in Show, which records in Login
 * what HidePanel does after closing.
 */
#include "accounts/panel_alert.h"
#include "core/scanner_link.h"

void Panel_Alert::Start() {
    // Login is 0 by default, so closing here asks for the scanning look and leaves the login panel
    // alone.
    HidePanel();
}

void Panel_Alert::ShowPanel(std::string theTitle, std::string theDescription) {
    Show(std::move(theTitle), std::move(theDescription), 0);
}

void Panel_Alert::ShowPanelLogin(std::string theTitle, std::string theDescription) {
    Show(std::move(theTitle), std::move(theDescription), 1);
}

void Panel_Alert::Show(std::string theTitle, std::string theDescription, std::int32_t login) {
    gameObject().SetActive(true);
    title->SetText(std::move(theTitle));
    description->SetText(std::move(theDescription));
    Login = login;
}

// The alert closes first, so a failing scanning reset can never leave it stuck on screen.
void Panel_Alert::HidePanel() {
    gameObject().SetActive(false);
    if (Login != 0)
        Panel_Login->SetActive(true);
    else
        ScannerLink::Report(ScannerLink::Events().scanningLookWanted);
}

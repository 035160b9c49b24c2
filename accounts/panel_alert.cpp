#include "accounts/panel_alert.h"

#include "engine/log.h"

void Panel_Alert::ShowPanel(std::string theTitle, std::string theDescription) {
    engine::Log("Panel_Alert.ShowPanel " + theTitle + " / " + theDescription);
}
void Panel_Alert::ShowPanelLogin(std::string theTitle, std::string theDescription) {
    engine::Log("Panel_Alert.ShowPanelLogin " + theTitle + " / " + theDescription);
}
void Panel_Alert::HidePanel() {
    engine::Log("Panel_Alert.HidePanel");
}

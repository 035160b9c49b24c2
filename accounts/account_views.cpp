/*
 * Carries alert, footer and logout changes from the account flows to the components on the given
 * scene objects. Callers pass only the object; the component is looked up at each call, so no
 * component reference is kept here.
 */
#include "accounts/account_views.h"

#include "accounts/footer_alert.h"
#include "accounts/panel_alert.h"
#include "menus/side_menu.h"

namespace accounts {

void ShowAlert(const engine::Ref<engine::GameObject>& alert, std::string title, std::string text) {
    alert->SetActive(true);
    alert->RequireComponent<Panel_Alert>().ShowPanel(std::move(title), std::move(text));
}

void ShowFooter(const engine::Ref<engine::GameObject>& footer, std::string text) {
    footer->RequireComponent<Footer_Alert>().ShowPanel(std::move(text));
}

void SetLogoutEntry(const engine::Ref<engine::GameObject>& side_menu, LogoutEntry entry) {
    auto& menu = side_menu->RequireComponent<SideMenu>();
    if (entry == LogoutEntry::Shown)
        menu.showLogout();
    else
        menu.hideLogout();
}

}  // namespace accounts

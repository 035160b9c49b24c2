#include "menus/side_menu.h"

#include "engine/log.h"

engine::Ref<SideMenu> SideMenu::Instance;

void SideMenu::Awake() {
    Instance = *this;
}
void SideMenu::showLogout() {
    engine::Log("showLogout ===");
}
void SideMenu::hideLogout() {
    engine::Log("hideLogout ===");
}

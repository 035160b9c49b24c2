#include "menus/main_menu.h"

#include "engine/log.h"

void MainMenu::showMenu() {
    engine::Log("MainMenu.showMenu");
}
void MainMenu::hideMenu() {
    engine::Log("MainMenu.hideMenu");
}

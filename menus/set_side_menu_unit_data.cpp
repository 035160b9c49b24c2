/*
 * Fills one drawer entry from a list index and, on a tap, looks its link up in a table of drawer
 * actions; a link that is not in the table opens as a web page. The owning drawer is found by
 * walking up the hierarchy, so the entry needs no reference to it.
 */
#include "menus/set_side_menu_unit_data.h"

#include <functional>
#include <map>

#include "core/constant.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "menus/menu_entries.h"
#include "menus/side_menu.h"
#include "platform/browser.h"

namespace {

const std::string& At(const std::vector<std::string>& list, int index) {
    return list.at(static_cast<std::size_t>(index));
}

// Climbs exactly three parents: entry to container, container to its parent, and that to the
// drawer. A chain that ends early leaves holder null and stops the loop, which leads to the throw
// below.
SideMenu& OwningDrawer(engine::Transform& entry) {
    engine::Transform* holder = &entry;
    for (int level = 0; level < 3 && holder; ++level)
        holder = holder->parent();
    if (!holder)
        throw std::logic_error("side menu entry '" + entry.gameObject().name() +
                               "' is not three levels inside the drawer");
    return holder->gameObject().RequireComponent<SideMenu>();
}

using DrawerAction = void (SideMenu::*)();

const std::map<std::string, DrawerAction, std::less<>>& DrawerActions() {
    // Built on the first call and kept from then on. A new "###" link needs a row here, or a tap
    // would hand its text to the browser.
    static const std::map<std::string, DrawerAction, std::less<>> actions{
        {"###scan", &SideMenu::LoadScanner},        {"###markerless", &SideMenu::LoadMarkerless},
        {"###intro", &SideMenu::ShowIntro},         {"###notification", &SideMenu::Notifications},
        {"###deletecache", &SideMenu::DeleteCache}, {"###reset", &SideMenu::Reset},
        {"###logout", &SideMenu::Logout},
    };
    return actions;
}

}  // namespace

void SetSideMenuUnitData::setText(int value) {
    name_txt->SetText(At(Constant::sideMenuName, value));
    thisIndex = value;
}

void SetSideMenuUnitData::setURL(int value) {
    myURL = At(Constant::sideMenuLink, value);
}

void SetSideMenuUnitData::hideLine() {
    line->SetActive(false);
}

void SetSideMenuUnitData::showLine() {
    line->SetActive(true);
}

void SetSideMenuUnitData::setColor(int value) {
    menus::TintButton(*targetObject, At(Constant::sideMenuColor, value), 1.0f);
}

void SetSideMenuUnitData::ClickBtn() {
    engine::Log("SIDE MENU CLICK BTN " + myURL);
    SideMenu& drawer = OwningDrawer(transform());
    const auto& actions = DrawerActions();
    // The table stores member-function pointers, so the action found is called on the drawer that
    // owns this entry.
    if (const auto action = actions.find(myURL); action != actions.end()) {
        (drawer.*(action->second))();
        return;
    }
    menus::OpenMenuWebLink(Service<platform::Browser>(), myURL);
}

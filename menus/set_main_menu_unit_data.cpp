/*
 * Fills one main-menu entry from a list index and, on a tap, turns its stored link into a call on
 * the owning menu or a page in the browser. The link is copied into myURL, so a tap does not read
 * the lists again.
 */
#include "menus/set_main_menu_unit_data.h"

#include "core/constant.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "menus/main_menu.h"
#include "menus/menu_entries.h"
#include "platform/browser.h"

namespace {

// at() checks the range; a negative index turns into a huge size_t and throws as well.
const std::string& At(const std::vector<std::string>& list, int index) {
    return list.at(static_cast<std::size_t>(index));
}

// The entry sits in the container, whose parent carries the menu.
MainMenu& OwningMenu(engine::Transform& entry) {
    engine::Transform* container = entry.parent();
    engine::Transform* holder = container ? container->parent() : nullptr;
    if (!holder)
        throw std::logic_error("main menu entry '" + entry.gameObject().name() +
                               "' is not inside a menu container");
    return holder->gameObject().RequireComponent<MainMenu>();
}

}  // namespace

void SetMainMenuUnitData::setText(int value) {
    name_txt->SetText(At(Constant::mainMenuName, value));
    thisIndex = value;
}

void SetMainMenuUnitData::setColor(int value) {
    menus::TintButton(*targetObject, At(Constant::mainMenuColor, value), 1.0f);
}

void SetMainMenuUnitData::setURL(int value) {
    myURL = At(Constant::mainMenuLink, value);
}

void SetMainMenuUnitData::ClickBtn() {
    engine::Log("MAIN MENU CLICK BTN " + myURL);
    // Looked up before the link is compared, so an entry outside a menu throws even when its link
    // is a web page.
    MainMenu& menu = OwningMenu(transform());
    if (myURL == "###scan") {
        menu.LoadScanner();
    } else if (myURL == "###markerless") {
        menu.LoadMarkerless();
    } else if (myURL == "###intro") {
        menu.ShowIntro();
    } else {
        menus::OpenMenuWebLink(Service<platform::Browser>(), myURL);
    }
}

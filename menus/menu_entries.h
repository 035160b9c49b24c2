#pragma once
// What the main menu and the side drawer share: reading the server's menu reply into the three
// parallel lists of Constant, tinting an entry's button from its colour text, and opening a
// web-page link in the in-app browser with the menus' bar options.
//
// Touches only the lists it is handed, the button it is given, the browser and the log.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/button.h"
#include "formats/menu_entries.h"
#include "platform/browser.h"

namespace menus {

// Appends the entries of the array under `key` of a reply body to `lists` (see
// ReadMenuEntryLists); a malformed reply or entry is logged as one line.
MenuReadOutcome ReadMenuEntries(std::string_view body, std::string_view key, MenuLists lists);

// Menu entry rule: normal = the colour x1, highlighted = x1.3, pressed = x`pressed`; the
// selected and disabled colours stay as they were. Throws ColorParseError for a bad text,
// leaving the button unchanged.
void TintButton(engine::ui::Button& button, std::string_view color_text, float pressed);

// A link that names no app action: opened in the in-app browser with the back-button text
// "Back", bar colour "#EAEAEA", text colour "#000000" and no page title.
void OpenMenuWebLink(platform::Browser& browser, std::string_view url);

}  // namespace menus

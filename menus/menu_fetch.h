#pragma once
// The one fetch the main menu and the side drawer make of their entries: the GET of the menu's
// file on the rebrand share, and taking its reply into the menu's lists of Constant.
//
// Touches the web service, the log and the lists it is handed; what the entries become is the
// menu's own (its Processjson and createMenu).

#include <functional>
#include <string>
#include <string_view>

#include "engine/routine.h"
#include "menus/menu_entries.h"
#include "platform/web.h"

namespace menus {

struct MenuFetch {
    platform::Web* web = nullptr;  // the menu's Service<platform::Web>()
    std::string path;              // Constant::MAINMENU_PATH or Constant::SIDEMENU_PATH
    std::string label;             // the log line that marks the answer ("Get MAIN MENU")
    // Takes the answer's body; never called when the request failed.
    std::function<void(std::string body)> on_reply;
};

// Logs the path and GETs it; a failed request logs its error text and ends here. On an answer
// logs the label and the body, then hands the body on. Awaited from the menu's own routine, so
// the menu's end ends it.
engine::Routine FetchMenu(MenuFetch fetch);

// A menu reply taken in: the body logged, `lists` emptied and refilled from the array under
// `key`. True when every entry was read (see ReadMenuEntries); what was read before a
// malformed entry stays.
bool TakeMenuReply(std::string_view body, std::string_view key, MenuLists lists);

}  // namespace menus

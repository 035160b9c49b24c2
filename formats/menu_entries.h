#pragma once
// The server's menu replies (main menu, side drawer) read into the three parallel lists the
// menus build their buttons from. Pure: nothing is logged, nothing else is touched.

#include <string>
#include <string_view>
#include <vector>

namespace menus {

// The three parallel lists one menu fills (names, links, colours).
struct MenuLists {
    std::vector<std::string>& names;
    std::vector<std::string>& links;
    std::vector<std::string>& colors;

    void Clear();
};

enum class MenuReadOutcome {
    Read,       // every entry of the array was appended
    NoEntries,  // the key is missing or holds "": nothing to build
    Stopped,    // the reply or an entry is malformed: reading stopped there
};

struct MenuRead {
    MenuReadOutcome outcome = MenuReadOutcome::Read;
    std::string error;  // one line when Stopped
};

// Appends the entries of the array under `key` of a reply body to `lists`, in array order.
// Each entry needs "name", "link" and "color" as plain text (strings as they are, numbers and
// booleans as their JSON text); an entry without one of them, or with null, an object or an
// array there, stops reading at that entry, keeping what was appended.
MenuRead ReadMenuEntryLists(std::string_view body, std::string_view key, MenuLists lists);

}  // namespace menus

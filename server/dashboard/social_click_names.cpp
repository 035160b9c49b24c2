/*
 * Replaces the button ids in a result table's social click rows with the platform and URL found in
 * the marker's JSON record. The columns are found by name first, then each row looks up its
 * marker's buttons, which are read from disk once per marker and call.
 */
#include "server/dashboard/social_click_names.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "formats/social_groups.h"
#include "server/content/content_folder.h"

namespace server {

namespace {

struct Buttons {
    std::vector<std::string> ids, platforms, urls;
};

Buttons ButtonsOf(const std::filesystem::path& content_dir, const std::string& marker) {
    Buttons buttons;
    // The marker becomes part of a file path, so a name the content folder refuses is never opened
    // and counts as having no buttons.
    if (!ContentFolder::IsSafeName(marker + ".json")) {
        return buttons;
    }
    std::ifstream in(content_dir / "markers" / (marker + ".json"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!ReadSocialLists(text.str(), {buttons.ids, buttons.platforms, buttons.urls})) {
        return {};
    }
    return buttons;
}

}  // namespace

void NameSocialClicks(ResultTable& table, const std::filesystem::path& content_dir) {
    const auto column = [&](const char* name) {
        // A missing column gives columns.size(), which the check below turns into leaving the
        // table untouched.
        return static_cast<std::size_t>(std::ranges::find(table.columns, name) -
                                        table.columns.begin());
    };
    const std::size_t marker = column("marker");
    const std::size_t action = column("action");
    const std::size_t detail = column("detail");
    if (detail >= table.columns.size() || marker >= table.columns.size() ||
        action >= table.columns.size()) {
        return;
    }
    std::map<std::string, Buttons> records;
    for (auto& row : table.rows) {
        if (row[action] != "social click" || !row[detail].is_string() || !row[marker].is_string()) {
            continue;
        }
        const std::string name = row[marker].get<std::string>();
        const std::string id = row[detail].get<std::string>();
        const auto found = records.find(name);
        // References into a std::map survive later inserts. A record that could not be read is
        // kept too, as empty lists, so it is not tried again for each row.
        const Buttons& buttons =
            found != records.end()
                ? found->second
                : records.emplace(name, ButtonsOf(content_dir, name)).first->second;
        const auto at = std::ranges::find(buttons.ids, id);
        if (at == buttons.ids.end()) {
            row[detail] = "button " + id;
            continue;
        }
        const auto index = static_cast<std::size_t>(at - buttons.ids.begin());
        // The three lists are parallel: with ids "1" and "2", id "2" is index 1 in all of them.
        row[detail] = buttons.platforms[index] + ": " + buttons.urls[index];
    }
}

}  // namespace server

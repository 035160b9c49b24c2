/*
 * Turns a menu reply into three parallel string lists, and holds the button tint and web-link
 * opening that the menus share. ReadMenuEntries works from the outside in: the body, the root
 * object, the array under the key, then entry by entry, with a logged stop at the first shape that
 * does not fit. It appends without clearing, so a caller that wants fresh lists empties them
 * first.
 */
#include "menus/menu_entries.h"

#include <optional>

#include "core/reply_json.h"
#include "engine/log.h"
#include "menus/string_ex.h"

namespace menus {
namespace {

// A member as the menus read it: plain text, or nothing when it cannot be read as text.
std::optional<std::string> PlainText(const nlohmann::json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end())
        return std::nullopt;
    // Strings are taken as they are because dump() would keep their JSON quotes. For the other
    // kinds dump() gives the wanted text: 5 becomes "5", true becomes "true".
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number() || found->is_boolean())
        return found->dump();
    return std::nullopt;
}

}  // namespace

void MenuLists::Clear() {
    names.clear();
    links.clear();
    colors.clear();
}

MenuReadOutcome ReadMenuEntries(std::string_view body, std::string_view key, MenuLists lists) {
    auto parsed = core::ParseReplyJson(body);
    if (!parsed) {
        engine::LogError(parsed.Error());
        return MenuReadOutcome::Stopped;
    }
    const nlohmann::json& root = *parsed;
    if (!root.is_object()) {
        engine::LogError("Menu reply is " + std::string(core::KindName(root)) + ", not an object");
        return MenuReadOutcome::Stopped;
    }
    const auto menu = root.find(key);
    if (menu == root.end() || (menu->is_string() && menu->get<std::string>().empty()))
        return MenuReadOutcome::NoEntries;
    // An empty array passes this check, skips the loop and ends as Read with nothing appended.
    if (!menu->is_array()) {
        engine::LogError("Menu reply: \"" + std::string(key) + "\" is " +
                         std::string(core::KindName(*menu)) + ", not a list of entries");
        return MenuReadOutcome::Stopped;
    }
    std::size_t index = 0;
    for (const auto& entry : *menu) {
        std::optional<std::string> name, link, color;
        if (entry.is_object()) {
            name = PlainText(entry, "name");
            link = PlainText(entry, "link");
            color = PlainText(entry, "color");
        }
        // All three members are checked before anything is pushed, so the lists stay equally long
        // and one index means the same entry in each. If entry 2 has no colour, the lists keep
        // entries 0 and 1.
        if (!name || !link || !color) {
            engine::LogError("Menu entry " + std::to_string(index) +
                             " lacks a text \"name\", \"link\" or \"color\"; menu not built");
            return MenuReadOutcome::Stopped;
        }
        lists.names.push_back(std::move(*name));
        lists.links.push_back(std::move(*link));
        lists.colors.push_back(std::move(*color));
        ++index;
    }
    return MenuReadOutcome::Read;
}

void TintButton(engine::ui::Button& button, std::string_view color_text, float pressed) {
    // All three colours are computed before the first assignment because ToColor can throw;
    // otherwise a bad text could leave the button half tinted.
    const glm::vec4 normal = StringEx::ToColor(color_text, 1.0f);
    const glm::vec4 highlighted = StringEx::ToColor(color_text, 1.3f);
    const glm::vec4 pressed_color = StringEx::ToColor(color_text, pressed);
    button.colors.normalColor = normal;
    button.colors.highlightedColor = highlighted;
    button.colors.pressedColor = pressed_color;
}

void OpenMenuWebLink(platform::Browser& browser, std::string_view url) {
    platform::BrowserOptions options;
    options.back_button_text = "Back";
    options.bar_color = "#EAEAEA";
    options.text_color = "#000000";
    options.page_title = "";
    browser.Open(url, options);
}

}  // namespace menus

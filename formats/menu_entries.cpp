/*
 * Parses a menu reply and appends its entries to three lists that stay in step, so one position in
 * each describes the same entry. ReadMenuEntryLists converts members through PlainText and appends
 * only when all three are present, so a malformed entry adds to none of them. Existing contents
 * are kept; call MenuLists::Clear first to start afresh.
 */
#include "formats/menu_entries.h"

#include <optional>

#include "formats/reply_json.h"

namespace menus {
namespace {

// A member as the menus read it: plain text, or nothing when it cannot be read as text.
std::optional<std::string> PlainText(const nlohmann::json& entry, const char* member) {
    const auto found = entry.find(member);
    if (found == entry.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    // Numbers and booleans become their JSON text: 5 gives "5", true gives "true".
    if (found->is_number() || found->is_boolean())
        return found->dump();
    return std::nullopt;
}

}  // namespace

// Empties the caller's own vectors, since the members are references.
void MenuLists::Clear() {
    names.clear();
    links.clear();
    colors.clear();
}

// `lists` is passed by value but holds references, so the appends reach the caller's vectors.
MenuRead ReadMenuEntryLists(std::string_view body, std::string_view key, MenuLists lists) {
    auto parsed = core::ParseReplyJson(body);
    if (!parsed) {
        return {MenuReadOutcome::Stopped, parsed.Error()};
    }
    const nlohmann::json& root = *parsed;
    if (!root.is_object()) {
        return {MenuReadOutcome::Stopped,
                "Menu reply is " + std::string(core::KindName(root)) + ", not an object"};
    }
    const auto menu = root.find(key);
    if (menu == root.end() || (menu->is_string() && menu->get<std::string>().empty()))
        return {MenuReadOutcome::NoEntries, {}};
    if (!menu->is_array()) {
        return {MenuReadOutcome::Stopped, "Menu reply: \"" + std::string(key) + "\" is " +
                                              std::string(core::KindName(*menu)) +
                                              ", not a list of entries"};
    }
    std::size_t index = 0;
    for (const auto& entry : *menu) {
        // Stay unset for an entry that is not an object, which then fails the same check as a
        // missing member.
        std::optional<std::string> name, link, color;
        if (entry.is_object()) {
            name = PlainText(entry, "name");
            link = PlainText(entry, "link");
            color = PlainText(entry, "color");
        }
        if (!name || !link || !color) {
            return {MenuReadOutcome::Stopped,
                    "Menu entry " + std::to_string(index) +
                        " lacks a text \"name\", \"link\" or \"color\"; menu not built"};
        }
        lists.names.push_back(std::move(*name));
        lists.links.push_back(std::move(*link));
        lists.colors.push_back(std::move(*color));
        ++index;
    }
    return {MenuReadOutcome::Read, {}};
}

}  // namespace menus

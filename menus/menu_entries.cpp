/*
 * Gives both menus one way to read a reply, colour a button and open a web link.
 */
#include "menus/menu_entries.h"

#include "engine/log.h"
#include "menus/string_ex.h"

namespace menus {

MenuReadOutcome ReadMenuEntries(std::string_view body, std::string_view key, MenuLists lists) {
    const MenuRead read = ReadMenuEntryLists(body, key, lists);
    // Only a stopped read carries an error to log; the outcome goes back to the caller either way.
    if (read.outcome == MenuReadOutcome::Stopped) {
        engine::LogError(read.error);
    }
    return read.outcome;
}

void TintButton(engine::ui::Button& button, std::string_view color_text, float pressed) {
    // All three colours are parsed before the first assignment, because a throw midway would
    // otherwise leave the button half tinted. Channels may pass 1: a full FF becomes 1.3 when
    // highlighted.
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

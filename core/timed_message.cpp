/*
 * Shows a message on a set of panels for a fixed time; AlertBox builds the one-panel box that
 * ShowTimedMessage fills, shows and hides.
 */
#include "core/timed_message.h"

#include <utility>

namespace core {

TimedMessageBox AlertBox(engine::Ref<engine::ui::Text> title, engine::Ref<engine::ui::Text> text,
                         engine::Ref<engine::GameObject> panel) {
    TimedMessageBox box;
    box.title = std::move(title);
    box.text = std::move(text);
    box.panels.push_back(std::move(panel));
    return box;
}

// The box is taken by value because its panels are needed again after the wait, when the caller's
// own box may be gone.
engine::Routine ShowTimedMessage(TimedMessageBox box, std::string title, std::string text,
                                 float seconds) {
    box.title->SetText(title);
    box.text->SetText(text);
    for (const auto& panel : box.panels)
        panel->SetActive(true);
    co_await engine::WaitForSeconds(seconds);
    for (const auto& panel : box.panels)
        panel->SetActive(false);
}

}  // namespace core

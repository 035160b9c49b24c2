#include "core/timed_message.h"

namespace core {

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

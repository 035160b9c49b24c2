#pragma once
// A screen's own small message box (not the app-wide Panel_Alert): a title, a text, shown
// with the panels that belong to it for a fixed time, then hidden. A routine of the screen's
// controller, so it keeps running while the screen itself closes, as long as the controller's
// object stays active.
//
//   co_await core::ShowTimedMessage(core::AlertBox(txtTitle, txtDiscription, panel_Alert),
//                                   title, msg);

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/text.h"

namespace core {

inline constexpr float kMessageSeconds = 2.0f;

struct TimedMessageBox {
    engine::Ref<engine::ui::Text> title;
    engine::Ref<engine::ui::Text> text;
    std::vector<engine::Ref<engine::GameObject>> panels;  // shown, then hidden, in this order
};

// The usual box: a title and a text on one alert panel.
TimedMessageBox AlertBox(engine::Ref<engine::ui::Text> title, engine::Ref<engine::ui::Text> text,
                         engine::Ref<engine::GameObject> panel);

// Sets the texts, shows the panels, waits `seconds`, hides them.
engine::Routine ShowTimedMessage(TimedMessageBox box, std::string title, std::string text,
                                 float seconds = kMessageSeconds);

}  // namespace core

#pragma once
// One entry of the main menu: its caption, its button's colours and its link, filled from
// index `thisIndex` of Constant's main-menu lists. ClickBtn runs the link's action on the menu
// that owns the entry (the parent of the entry's container carries it).

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

class SetMainMenuUnitData : public engine::Component {
  public:
    engine::Ref<engine::ui::Text> name_txt;
    engine::Ref<engine::ui::Button> targetObject;
    std::int32_t thisIndex = 0;
    std::string myURL;

    void setText(int value);
    // Normal x1, highlighted x1.3, pressed x1; throws ColorParseError for an unreadable colour.
    void setColor(int value);
    void setURL(int value);
    // "###scan", "###markerless", "###intro" (exact, case-sensitive) or a web page.
    void ClickBtn();
};

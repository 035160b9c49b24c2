#pragma once
// One entry of the side drawer: caption, link and separator line, filled from index
// `thisIndex` of Constant's side-menu lists. ClickBtn runs the link's action on the drawer
// three levels up (entry, container, its parent, the drawer).

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

class SetSideMenuUnitData : public engine::Component {
  public:
    engine::Ref<engine::ui::Text> name_txt;
    engine::Ref<engine::ui::Button> targetObject;
    engine::Ref<engine::GameObject> line;
    std::int32_t thisIndex = 0;
    std::string myURL;

    void setText(int value);
    void setURL(int value);
    void hideLine();
    void showLine();
    // Like a main-menu entry: normal x1, highlighted x1.3, pressed x1. Building does not call it.
    void setColor(int value);
    // The "###" actions (exact, case-sensitive) or a web page; the drawer stays open for a page.
    void ClickBtn();
};

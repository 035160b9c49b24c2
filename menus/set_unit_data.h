#pragma once
// One row of the notification list: date, title and description from index `value` of
// Constant's notification lists, and the row's picture, loaded from imageArray[value]. The
// picture is tinted mid grey while it loads and white once it is shown.
// Touches its own widgets, the image loader and the log.

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

class SetUnitData : public engine::Component {
  public:
    engine::Ref<engine::ui::Text> date_txt;
    engine::Ref<engine::ui::Text> msg_txt;
    engine::Ref<engine::ui::Text> desc_txt;
    engine::Ref<engine::ui::Image> thisImage;

    void setText(int value);
};

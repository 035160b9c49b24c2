/*
 * Gives an object's image the theme's primary colour; the rule is static so that other components
 * can apply it without an instance.
 */
#include "menus/set_bg_color.h"

#include "core/constant.h"
#include "engine/ui/image.h"
#include "menus/string_ex.h"

void SetBGColor::ColorBG(engine::GameObject& targetObject) {
    TintBackground(targetObject);
}

void SetBGColor::TintBackground(engine::GameObject& targetObject) {
    targetObject.RequireComponent<engine::ui::Image>().color =
        StringEx::ToColor(Constant::PRIMARY_COLOR, 1.0f);
}

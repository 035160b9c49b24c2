/*
 * Applies the theme colours to a fixed set of widgets in Awake, taking the background rule from
 * SetBGColor and the button rule from the menus' TintButton.
 */
#include "menus/set_color_manager.h"

#include "core/constant.h"
#include "menus/menu_entries.h"
#include "menus/set_bg_color.h"

namespace {

constexpr float kThemePressedMultiplier = 0.7f;

}  // namespace

void SetColorManager::Awake() {
    // The list holds pointers to the Ref members: the first * gives the Ref, which is tested for
    // being set, and the second reaches the object.
    for (auto* background : {&AlertBG, &ProgressFillBG, &ErrorBG}) {
        if (*background)
            ColorBG(**background);
    }
    for (auto* button : {&StartScanningBtn, &StartMarkerlessBtn, &CTAPositiveBtn, &OptInPositiveBtn,
                         &AlertPopBtn, &AlertUpdateBtn, &NotificationBtn}) {
        if (*button)
            ColorButton(**button);
    }
    for (auto* button : {&PlayBtn, &PauseBtn, &StopBtn}) {
        if (*button)
            ColorButton2(**button);
    }
}

void SetColorManager::ColorBG(engine::GameObject& targetObject) {
    SetBGColor::TintBackground(targetObject);
}

void SetColorManager::ColorButton(engine::ui::Button& targetObject) {
    menus::TintButton(targetObject, Constant::PRIMARY_COLOR, kThemePressedMultiplier);
}

void SetColorManager::ColorButton2(engine::ui::Button& targetObject) {
    menus::TintButton(targetObject, Constant::PLAYPAUSE_COLOR, kThemePressedMultiplier);
}

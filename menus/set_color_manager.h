#pragma once
// Tints the app's main buttons and backgrounds with the theme colours once, when it is
// created: backgrounds with PRIMARY_COLOR, the primary buttons with PRIMARY_COLOR (normal x1,
// highlighted x1.3, pressed x0.7), the play/pause/stop buttons the same way with
// PLAYPAUSE_COLOR. Every reference is optional: an unset one is skipped. Later changes of the
// theme constants are not applied. Touches only the widgets it refers to.

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/button.h"

class SetColorManager : public engine::Component {
  public:
    engine::Ref<engine::ui::Button> CTAPositiveBtn;
    engine::Ref<engine::ui::Button> StartScanningBtn;
    engine::Ref<engine::ui::Button> StartMarkerlessBtn;
    engine::Ref<engine::ui::Button> OptInPositiveBtn;
    engine::Ref<engine::ui::Button> AlertPopBtn;
    engine::Ref<engine::ui::Button> AlertUpdateBtn;
    engine::Ref<engine::ui::Button> NotificationBtn;
    engine::Ref<engine::ui::Button> PlayBtn;
    engine::Ref<engine::ui::Button> PauseBtn;
    engine::Ref<engine::ui::Button> StopBtn;
    engine::Ref<engine::GameObject> AlertBG;
    engine::Ref<engine::GameObject> ProgressFillBG;
    engine::Ref<engine::GameObject> ErrorBG;

    // Background rule: the object's image takes ToColor(PRIMARY_COLOR, 1).
    void ColorBG(engine::GameObject& targetObject);
    // Button rule with PRIMARY_COLOR / PLAYPAUSE_COLOR.
    void ColorButton(engine::ui::Button& targetObject);
    void ColorButton2(engine::ui::Button& targetObject);

  protected:
    void Awake() override;
};

#pragma once
// Intro: the overlay that explains the app on first use and can be opened again from the
// menus and the markerless help. Showing it turns the AR camera off (after 0.3 s, when the
// overlay covers the screen); hiding it remembers that it was seen ("FirstTime" = 0), turns
// the camera back on after 0.3 s and plays "StartScan". Quick show/hide leaves the camera as
// the later delayed step sets it.
//
// On "IntroObject" (the overlay itself, with its page strip). Touches: the overlay's
// animator, the stored preferences, the AR tracker's camera, the screen orientation and the
// AudioManager.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"

class Intro : public engine::Component {
  public:
    void showIntroscreen();
    void hideIntroscreen();
    // Forgets that the intro was dismissed.
    void ResetFirstTime();

    engine::Ref<engine::Animator> IntroAnimation;  // "show", "hide"

  protected:
    void Start() override;

  private:
    void ForcePortrait();
    engine::Routine CameraOffAfterShow();
    engine::Routine CameraOnAfterHide();
};

#pragma once
// The buttons of the notification pop-up (open the list, close, show) and of the list screen
// (back to the scanner after a 1 s fade). Touches its scene references and the scene manager.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"

class NotificationScripts : public engine::Component {
  public:
    engine::Ref<engine::GameObject> thisPopup;
    engine::Ref<engine::GameObject> BackBtn;
    engine::Ref<engine::GameObject> BlackOut;
    engine::Ref<engine::Animator> BlackOutAnimation;
    engine::Ref<engine::Animator> NotificationAnimation;
    engine::Ref<engine::Animator> HeaderAnimation;

    // Loads "Notification" in place of the current scene, then hides the pop-up.
    void GotoNotificationScene();
    void HideNotificationPopup();
    void ShowNotificationPopup();
    // Fades the list out; "Main" loads 1 s later.
    void BackToMain();

  private:
    engine::Routine LoadMainAfterFade();
};

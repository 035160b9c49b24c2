/*
 * Carries out the notification buttons: switching the pop-up, opening the list scene, and leaving
 * it through a timed fade.
 */
#include "notifications/notification_scripts.h"

#include "engine/runtime.h"

namespace {

constexpr float kFadeSeconds = 1.0f;

}  // namespace

void NotificationScripts::GotoNotificationScene() {
    runtime().scenes().LoadScene("Notification");
    HideNotificationPopup();
}

void NotificationScripts::HideNotificationPopup() {
    thisPopup->SetActive(false);
}

void NotificationScripts::ShowNotificationPopup() {
    thisPopup->SetActive(true);
}

void NotificationScripts::BackToMain() {
    // Hidden first, so a second tap cannot start another load during the fade.
    BackBtn->SetActive(false);
    BlackOut->SetActive(true);
    BlackOutAnimation->SetTrigger("Show");
    NotificationAnimation->SetTrigger("Hide");
    HeaderAnimation->SetTrigger("hide");
    StartCoroutine(LoadMainAfterFade());
}

engine::Routine NotificationScripts::LoadMainAfterFade() {
    // A fixed wait that does not ask the animations whether they are done; change it together with
    // their length.
    co_await engine::WaitForSeconds(kFadeSeconds);
    runtime().scenes().LoadScene("Main");
}

// AppManager: scene changes, the alert-panel message, reset, logout, markerless help and the
// main menu.
#include "accounts/panel_alert.h"
#include "core/pref_keys.h"
#include "core/timed_message.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "menus/main_menu.h"
#include "platform/ar_tracker.h"
#include "scanner/app_manager.h"
#include "video/intro.h"

namespace {

// Delays are in seconds.
constexpr float kSceneChangeDelay = 0.3f;
constexpr float kNotificationsDelay = 0.2f;
constexpr float kMarkerlessTransition = 1.0f;
constexpr float kIntroAfterHelpPage = 0.1f;
constexpr int kMarkerlessHelpPage = 1;
// Loading and unloading share this name, so the scene put on top is the one removed.
constexpr const char* kNotificationScene = "notification";

}  // namespace

// Being a coroutine, it takes its strings by value: the caller's may be gone by the time it
// resumes.
engine::Routine AppManager::ShowMsg(std::string title, std::string msg) {
    co_await core::ShowTimedMessage(core::AlertBox(txtTitle, txtDiscription, panel_Alert),
                                    std::move(title), std::move(msg));
}

void AppManager::GoToScanner() {
    StartCoroutine(LoadSceneAfter("Main", kSceneChangeDelay));
}

void AppManager::GoToMarkerless() {
    StartCoroutine(LoadSceneAfter("GroundPlane", kSceneChangeDelay));
}

// scene is a copy held in the coroutine's frame. A reference to the temporary made from "Main"
// would dangle after the wait.
engine::Routine AppManager::LoadSceneAfter(std::string scene, float seconds) {
    co_await engine::WaitForSeconds(seconds);
    runtime().scenes().LoadScene(scene);
}

// The camera goes off at once, before the delay. The load is additive, so the current scene stays
// underneath.
void AppManager::GoToNotifications() {
    SetCameraEnabled(false);
    StartCoroutine(LoadNotificationsOnTop());
}

engine::Routine AppManager::LoadNotificationsOnTop() {
    co_await engine::WaitForSeconds(kNotificationsDelay);
    auto load =
        runtime().scenes().LoadSceneAsync(kNotificationScene, engine::LoadSceneMode::Additive);
    co_await load;
}

// The name is logged before it is moved into the routine.
void AppManager::UnloadScene(std::string scene) {
    engine::Log("UnloadScene " + scene);
    StartCoroutine(UnloadNotificationsNextFrame(std::move(scene)));
}

engine::Routine AppManager::UnloadNotificationsNextFrame(std::string scene) {
    engine::Log("Unload " + scene);
    // Puts the unload off by a frame, so the call that asked for it has returned first.
    co_await engine::NextFrame();
    // Only the notification list is ever loaded on top; the name given is for the log.
    auto unload = runtime().scenes().UnloadSceneAsync(kNotificationScene);
    co_await unload;
}

// The overlay is activated before its animator gets the trigger, and the scene change waits in the
// routine while the transition shows.
void AppManager::BtnMarkerLess() {
    panel_ScanLineAnimation->SetTrigger("Hide");
    BlueOut->SetActive(true);
    BlueOutAnimation->SetTrigger("Show");
    StartCoroutine(DestroyCloudTargetThenLoadGroundPlane());
}

engine::Routine AppManager::DestroyCloudTargetThenLoadGroundPlane() {
    co_await engine::WaitForSeconds(kMarkerlessTransition);
    // TryGet allows for a target that is already gone; the scene change goes ahead either way.
    if (auto* cloud_target = _cloudRecoEventHandler.TryGet())
        engine::Destroy(*cloud_target);
    runtime().scenes().LoadScene("GroundPlane");
}

void AppManager::OnRestartButtonClick() {
    // Copied as a string, since the scene itself is replaced by the reload.
    const std::string current = runtime().scenes().ActiveScene().name();
    StartCoroutine(ShowResetCompleteAfterReload(current));
}

engine::Routine AppManager::ShowResetCompleteAfterReload(std::string scene) {
    // This manager survives the reload but its alert panel does not: the message goes on the
    // reloaded scanner's panel, through the AppManager that scene made.
    auto reload = runtime().scenes().LoadSceneAsync(scene);
    co_await reload;
    // Read only after the reload: the new manager sets Instance in its Awake, so an earlier read
    // would give the old one.
    AppManager& current = *Instance;
    // Started on the new manager and not awaited, so this routine ends here while the message runs
    // there.
    current.StartCoroutine(current.ShowMsg("Reset Complete", "Refreshing environment"));
}

// Overwrites just the two session keys and saves once after both; other preferences keep their
// values. No scene is loaded, so the message can use this manager's own panel.
void AppManager::OnLoggingOutClick() {
    auto& prefs = Service<engine::Prefs>();
    prefs.SetString(pref_keys::kSessionId, "");
    prefs.SetString(pref_keys::kSid, "");
    prefs.Save();
    panel_Alert->RequireComponent<Panel_Alert>().ShowPanel("Logged Out",
                                                           "You have successfully logged out.");
}

// The strip is sent to the help page first, and the intro's entrance follows 0.1 s later.
void AppManager::BtnMarkerlessHelpClick() {
    IntroObject->SetActive(true);
    ScrollSnapGroup->GoToScreen(kMarkerlessHelpPage);
    StartCoroutine(ShowIntroAfterHelpPage());
}

engine::Routine AppManager::ShowIntroAfterHelpPage() {
    co_await engine::WaitForSeconds(kIntroAfterHelpPage);
    IntroObject->RequireComponent<Intro>().showIntroscreen();
}

// Unlike the main menu branch in Awake, this leaves the camera as it is.
void AppManager::ShowMainMenu() {
    MainMenuObject->SetActive(true);
    MainMenuObject->RequireComponent<MainMenu>().showMenu();
}

// Switches the camera only; the tracker's runtime is started separately, in InitTracker.
void AppManager::SetCameraEnabled(bool camera_on) {
    auto& tracker = Service<platform::ArTracker>();
    if (camera_on)
        tracker.EnableCamera();
    else
        tracker.DisableCamera();
}

// AppManager: creation, first frame, pause and focus.
#include "scanner/app_manager.h"

#include "core/constant.h"
#include "core/pref_keys.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "menus/main_menu.h"
#include "platform/ar_tracker.h"
#include "video/video_play_manager.h"

engine::Ref<AppManager> AppManager::Instance;

void AppManager::Awake() {
    Instance = *this;
    ScannerLink::Attach(*this, *this);
    ListenToSubsystems();
    runtime().scenes().DontDestroyOnLoad(gameObject());

    if (Constant::SHOW_MAINMENU) {
        MainMenuObject->SetActive(true);
        MainMenuObject->RequireComponent<MainMenu>().showMenu();
        SetCameraEnabled(false);
    } else {
        MainMenuObject->SetActive(false);
    }
    VideoPlayerManager->RequireComponent<VideoPlayManager>().BtnStop();
}

void AppManager::Start() {
    // Without the main menu, the stored first-time flag decides between two states: nonzero shows
    // the intro with the camera off, 0 hides the intro and turns the camera on. The flag is only
    // read here, not cleared.
    if (Constant::SHOW_MAINMENU) {
        IntroObject->SetActive(false);
    } else {
        const bool first_time = Service<engine::Prefs>().GetInt(pref_keys::kFirstTime,
                                                                pref_keys::kFirstTimeDefault) != 0;
        IntroObject->SetActive(first_time);
        SetCameraEnabled(!first_time);
    }

    // The register button is tested because a scene may lack it. The line beside it is used under
    // the same test, so a scene with the button must also supply the line.
    if (Register_button) {
        Register_button->SetActive(Constant::SHOW_REGISTER);
        Register_line->SetActive(Constant::SHOW_REGISTER);
    }
}

void AppManager::OnApplicationPause(bool paused) {
    if (paused)
        StopFlatVideoIfSceneAlive();
}

void AppManager::OnApplicationFocus(bool focused) {
    if (!focused)
        StopFlatVideoIfSceneAlive();
}

void AppManager::StopFlatVideoIfSceneAlive() {
    // An AppManager whose scanner scene has been replaced keeps living without its scene; the
    // video it would stop went with that scene, and the current AppManager stops the new one.
    if (!VideoPlayerManager)
        return;
    VideoPlayerManager->RequireComponent<VideoPlayManager>().BtnStop();
}

// The runtime is initialized before the camera is enabled; keep that order. SetCameraEnabled skips
// the first step and so relies on a runtime that is already up.
void AppManager::InitTracker() {
    auto& tracker = Service<platform::ArTracker>();
    tracker.InitializeRuntime();
    tracker.EnableCamera();
}

/*
 * Switches the intro overlay through animator triggers and lets the AR camera follow after a
 * delay, in a coroutine that each show or hide starts anew.
 */
#include "video/intro.h"

#include "core/pref_keys.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "platform/ar_tracker.h"
#include "platform/device.h"
#include "video/audio_manager.h"

namespace {
constexpr float kCameraSwitchDelaySeconds = 0.3f;
}

void Intro::Start() {
    ForcePortrait();
}

void Intro::ForcePortrait() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
}

void Intro::showIntroscreen() {
    ForcePortrait();
    gameObject().SetActive(true);
    IntroAnimation->SetTrigger("show");
    // Neither coroutine cancels the other: a show at 0 s and a hide at 0.1 s switch the camera off
    // at 0.3 s and on at 0.4 s.
    StartCoroutine(CameraOffAfterShow());
}

void Intro::hideIntroscreen() {
    auto& prefs = Service<engine::Prefs>();
    prefs.SetInt(pref_keys::kFirstTime, 0);
    prefs.Save();
    ForcePortrait();
    IntroAnimation->SetTrigger("hide");
    StartCoroutine(CameraOnAfterHide());
}

void Intro::ResetFirstTime() {
    auto& prefs = Service<engine::Prefs>();
    prefs.DeleteKey(pref_keys::kFirstTime);
    prefs.Save();
}

engine::Routine Intro::CameraOffAfterShow() {
    co_await engine::WaitForSeconds(kCameraSwitchDelaySeconds);
    Service<platform::ArTracker>().DisableCamera();
}

engine::Routine Intro::CameraOnAfterHide() {
    co_await engine::WaitForSeconds(kCameraSwitchDelaySeconds);
    Service<platform::ArTracker>().EnableCamera();
    // With no AudioManager in the scene, the camera still comes on and the sound is skipped.
    if (auto* audio = runtime().scenes().FindObjectOfType<AudioManager>())
        audio->Play("StartScan");
}

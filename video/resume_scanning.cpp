/*
 * Enables the tracker's camera, then sets its focus mode, and plays the sound through whichever
 * AudioManager the scene search finds.
 */
#include "video/resume_scanning.h"

#include "engine/runtime.h"
#include "engine/scene_manager.h"
#include "platform/ar_tracker.h"
#include "video/audio_manager.h"

void ResumeScanningAfterBrowser(const engine::Component& owner) {
    auto& tracker = owner.Service<platform::ArTracker>();
    tracker.EnableCamera();
    tracker.SetFocusMode(platform::FocusMode::ContinuousAuto);
    if (auto* audio = owner.runtime().scenes().FindObjectOfType<AudioManager>())
        audio->Play("StartScan");
}

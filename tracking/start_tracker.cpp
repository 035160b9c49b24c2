/*
 * Initialises the runtime in Start and otherwise forwards camera calls to the tracker service,
 * keeping no state of its own.
 */
#include "tracking/start_tracker.h"

#include "platform/ar_tracker.h"

void StartTracker::Start() {
    Service<platform::ArTracker>().InitializeRuntime();
}

void StartTracker::Start_Tracker() {
    auto& tracker = Service<platform::ArTracker>();
    tracker.EnableCamera();
    tracker.SetFocusMode(platform::FocusMode::ContinuousAuto);
}

void StartTracker::Stop_Tracker() {
    Service<platform::ArTracker>().DisableCamera();
}

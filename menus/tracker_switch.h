#pragma once
// The two ways the menus switch the AR tracker: off (camera processing stops) and on (camera
// processing starts again with continuous auto-focus).

#include "platform/ar_tracker.h"

namespace menus {

inline void TrackerOff(platform::ArTracker& tracker) {
    tracker.DisableCamera();
}

inline void TrackerOn(platform::ArTracker& tracker) {
    tracker.EnableCamera();
    tracker.SetFocusMode(platform::FocusMode::ContinuousAuto);
}

}  // namespace menus

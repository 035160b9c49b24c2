#pragma once
// The phone's orientation in a browser, for the app's Device: the canvas's shape says portrait
// or landscape (a desktop browser's window may be either on any screen), and the browser's
// screen.orientation (or the older window.orientation) which way round: landscape-primary is
// the phone turned to its left (landscape left), landscape-secondary to its right,
// portrait-secondary upside down. Main thread only.

#include "engine/input.h"

namespace platform {

engine::DeviceOrientation WebOrientation(int canvas_width, int canvas_height);

// The log's word for an orientation ("portrait", "landscape left", ...).
const char* OrientationName(engine::DeviceOrientation orientation);

}  // namespace platform

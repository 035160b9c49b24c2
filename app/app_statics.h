#pragma once
// The app's process-wide state put back: every static that registered its reset
// (engine/static_resets.h): the Constant values a run fills in (push texts, menus, the marker
// name), the ground-plane scene's flags, the touch and update-check memories, the markerless
// count and the log's list of secrets. An app world resets all of it when it is made and when
// it ends, so every run in one process (`lumora demo` plays each scenario in turn, a test
// binary runs many worlds) starts from the same state.

namespace app {

void ResetAppStatics();

}  // namespace app

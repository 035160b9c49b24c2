#pragma once
// What a screen does on the first frame after the in-app browser it opened has closed: the AR
// camera on again, continuous auto-focus, and the "StartScan" sound of the loaded scenes'
// AudioManager (none when no scene has one).

#include "engine/component.h"

void ResumeScanningAfterBrowser(const engine::Component& owner);

/*
 * Sets the orientation once, in Start; nothing here restores it.
 */
#include "core/keep_portrait.h"

#include "platform/device.h"

void KeepPortrait::Start() {
    Service<platform::Device>().SetScreenOrientation(platform::ScreenOrientation::Portrait);
}

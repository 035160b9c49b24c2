/*
 * Polls the input each frame; Android's back key arrives as Escape, and key-up fires once per
 * press.
 */
#include "core/android_back_button.h"

#include "engine/runtime.h"
#include "platform/device.h"

void AndroidBackButton::Update() {
    auto& device = Service<platform::Device>();
    if (device.IsAndroid() && runtime().input().GetKeyUp(engine::KeyCode::Escape))
        device.MoveTaskToBack();
}

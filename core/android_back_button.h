#pragma once
// AndroidBackButton: on Android, releasing the back key sends the app to the background (it
// keeps running; returning to it is an ordinary resume). Touches only the input and the device.

#include "engine/component.h"

class AndroidBackButton : public engine::Component {
  protected:
    void Update() override;
};

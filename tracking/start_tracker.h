#pragma once
// The scanner's tracker switch: initialises the AR runtime before its first frame; the scene's
// start and stop controls turn the AR camera on (with continuous auto-focus) and off.
// Touches only the tracker.

#include "engine/component.h"

class StartTracker : public engine::Component {
  public:
    // AR camera on, focus mode continuous auto-focus.
    void Start_Tracker();
    // AR camera off.
    void Stop_Tracker();

  protected:
    void Start() override;
};

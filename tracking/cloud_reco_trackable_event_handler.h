#pragma once
// Status handler of the one target that cloud recognition fills. Placeholder until the
// tracking handlers land: it records the calls.

#include "engine/component.h"

class CloudRecoTrackableEventHandler : public engine::Component {
  public:
    // No found or lost call reaches the pipeline until StartTracking.
    void StopTracking();
    void StartTracking();
};

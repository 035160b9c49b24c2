#pragma once
// What a target's status handler implements: the tracker calls OnTrackableStateChanged on every
// status change of the target the handler registered with (see tracking/ar_target_behaviour.h).

#include "platform/ar_tracker.h"

class ITrackableEventHandler {
  public:
    virtual void OnTrackableStateChanged(platform::TargetStatus previousStatus,
                                         platform::TargetStatus newStatus) = 0;

  protected:
    ~ITrackableEventHandler() = default;
};

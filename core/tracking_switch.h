#pragma once
// TrackingSwitch: a page target whose found and lost reports can be held off and let through
// again. The flat video controller holds the cloud target off while its video plays on screen,
// so the page under the camera does not report itself again; it reaches the target's handler
// through this face, whatever tracking component carries it.

class TrackingSwitch {
  public:
    virtual ~TrackingSwitch() = default;
    // No found or lost report reaches the scanner until StartTracking.
    virtual void StopTracking() = 0;
    virtual void StartTracking() = 0;
};

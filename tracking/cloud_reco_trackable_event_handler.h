#pragma once
// Status handler of the cloud template target ("ImageTarget"), on which a recognised page is
// tracked. Found: AppManager learns it is cloud content and gets OnTrackingFound(page name),
// and the finder stops so no other page is recognised while this one is held. Not found (no
// pose or limited, whatever came before): AppManager.OnTrackingLost(), then the finder clears
// its results and searches again. The content address was already set from the metadata.
//
// StopTracking / StartTracking switch the handler off and on (the flat video controller does
// while a video is shown on screen, through TrackingSwitch). Touches AppManager through its
// Instance and the tracker.

#include "core/tracking_switch.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "tracking/ar_target_behaviour.h"
#include "tracking/trackable_event_handler.h"

class CloudRecoTrackableEventHandler : public engine::Component,
                                       public ITrackableEventHandler,
                                       public TrackingSwitch {
  public:
    void StopTracking() override;
    void StartTracking() override;

    void OnTrackableStateChanged(platform::TargetStatus previousStatus,
                                 platform::TargetStatus newStatus) override;

    engine::Ref<ArTargetBehaviour> mTrackableBehaviour;

  protected:
    void Start() override;
    void OnDestroy() override;
};

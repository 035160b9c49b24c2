#pragma once
// Status handler of every device-database target (printed pages and cylinder labels): turns
// the tracker's status changes into the marker pipeline's found and lost calls.
//
// Found (detected, tracked, extended tracked), on every change into it:
//   image target     AppManager gets the page's video URL (BASE_URL + "Video/<name>.mp4"), the
//                    flat video controller this object as its attach point, then
//                    AppManager.OnTrackingFound(name);
//   cylinder target  trackingFoundEvent(name, true), then trackingFoundEventCylinder(this
//                    object, side length, bottom diameter, top diameter).
// Lost: only a change from tracked straight to no pose raises trackingLostEvent(name, true);
// every other change into no pose or limited only writes a log line.
//
// The device-database loader adds the events' listeners. Touches AppManager and
// VideoPlayManager through their Instance, and its own object's ArTargetBehaviour.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/event.h"
#include "tracking/ar_target_behaviour.h"
#include "tracking/trackable_event_handler.h"

class CustomTrackableEventHandler : public engine::Component, public ITrackableEventHandler {
  public:
    // (target name, true): an ordered list of listeners.
    class TrackingEvent : public engine::ui::Event<std::string, bool> {};
    // (target object, side length, bottom diameter, top diameter).
    class TrackingEventCylinder
        : public engine::ui::Event<engine::GameObject&, float, float, float> {};

    void OnTrackableStateChanged(platform::TargetStatus previousStatus,
                                 platform::TargetStatus newStatus) override;

    engine::Ref<ArTargetBehaviour> mTrackableBehaviour;
    platform::TargetStatus m_PreviousStatus = platform::TargetStatus::NoPose;
    platform::TargetStatus m_NewStatus = platform::TargetStatus::NoPose;
    TrackingEvent trackingFoundEvent;
    TrackingEvent trackingLostEvent;
    TrackingEventCylinder trackingFoundEventCylinder;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    void OnImageFound(const std::string& target_name);
    void OnCylinderFound(const std::string& target_name);
    void OnNotFound(const std::string& target_name);
};

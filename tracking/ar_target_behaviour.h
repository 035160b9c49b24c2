#pragma once
// The AR target on a scene object: the scene's side of one tracker target (a device-database
// page, a cylinder label, or the cloud template target). It knows its target by name and
// dataset, reads the target's name, status, detail, kind and cylinder sizes from the tracker,
// and passes the tracker's status changes to the handlers registered with it, in the order
// they registered.
//
// Made by the scene builder (the cloud template "ImageTarget") or by
// tracking::SyncTargetObjects when a dataset is loaded (as "New Game Object"). A handler
// registers in its Start and unregisters when destroyed; this component holds plain pointers
// to them for that reason. Not for: deciding what a found page means (the handlers do).

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/subscription.h"
#include "platform/ar_tracker.h"
#include "tracking/trackable_event_handler.h"

class ArTargetBehaviour : public engine::Component {
  public:
    ArTargetBehaviour(std::string target, platform::TargetKind kind, int dataset = 0)
        : target_(std::move(target)), kind_(kind), dataset_(dataset) {}

    // The tracker's key of this target (the template's own name for the cloud target).
    const std::string& TargetKey() const { return target_; }
    int Dataset() const { return dataset_; }
    platform::TargetKind Kind() const { return kind_; }
    bool IsImageTarget() const { return kind_ == platform::TargetKind::Image; }
    bool IsCylinderTarget() const { return kind_ == platform::TargetKind::Cylinder; }

    // The target name as the tracker reports it: for the cloud template target the name of
    // the recognised page tracked on it.
    std::string TrackableName() const;
    platform::TargetStatus CurrentStatus() const;
    std::string StatusDetail() const;
    platform::CylinderDimensions Cylinder() const;

    void RegisterTrackableEventHandler(ITrackableEventHandler& handler);
    void UnregisterTrackableEventHandler(ITrackableEventHandler& handler);
    std::size_t HandlerCount() const { return handlers_.size(); }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    std::optional<platform::ArTarget> Find() const;
    void Dispatch(const platform::TargetStatusChange& change);

    std::string target_;
    platform::TargetKind kind_;
    int dataset_;
    engine::Subscription subscription_;
    std::vector<ITrackableEventHandler*> handlers_;
};

#pragma once
// The cylinder video controller: wraps a marker's video around a cylinder or cone target.
// Placeholder until the video controller lands: it records the pipeline's calls.

#include "core/records.h"
#include "engine/component.h"
#include "engine/ref.h"

class CylinderVideoPlayManager : public engine::Component {
  public:
    static engine::Ref<CylinderVideoPlayManager> Instance;

    // The cylinder target's found event: target object, side length, bottom and top diameter.
    void OnTrakingFound(engine::GameObject& target, float height, float bottom, float top);
    void SetMarkerInfo(MarkerInfoRef info);
    void Unload();
    void OnTrackingLost();
    void BtnUnload();

    bool isVideoPlaying = false;
    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();

  protected:
    void Awake() override;
};

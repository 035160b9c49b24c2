#pragma once
// The flat-page video controller: presents a marker's video on the page or full screen.
// Placeholder until the video controller lands: it records the pipeline's calls so the
// marker pipeline can be observed, and owns no video yet.

#include <string>

#include "core/records.h"
#include "engine/component.h"
#include "engine/ref.h"

class VideoPlayManager : public engine::Component {
  public:
    static engine::Ref<VideoPlayManager> Instance;

    // Entry point of the marker pipeline for non-cylinder video markers.
    void SetMarkerInfo(MarkerInfoRef info);
    // Stops and releases any video silently.
    void Unload();
    // Applies the controller's own rule for a lost page.
    void OnTrackingLost();
    // Unloads with the scanning look restored (close button, end of video).
    void BtnUnload();
    // Same as BtnUnload; the app's life cycle calls it at start, on pause and on focus loss.
    void BtnStop();

    // True while a video is loaded or playing.
    bool isVideoPlaying = false;
    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();
    // Where a marker video is attached: the device-database image target found last.
    engine::Ref<engine::GameObject> _ImageRecoTarget;

  protected:
    void Awake() override;
};

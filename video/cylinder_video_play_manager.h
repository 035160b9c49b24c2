#pragma once
// CylinderVideoPlayManager: the cylinder video controller. When the tracker finds a cylinder
// or cone target it rebuilds the video surface to the target's measured shape (CreateCone)
// and places it on the target; the marker pipeline then hands it the record, and it plays
// the video on that surface, chroma-keyed with the record's own key colour and ranges when
// the record asks for it, and reports every start or resume to the usage-tracking endpoint.
// Cylinder videos have no screen mode, footer or social buttons: losing the target unloads.
//
// One per scanner scene, on "CylinderVideoPlayManager"; others reach it through Instance.
// Touches: its scene references, the video player (shared with the flat controller: it
// reacts only to the video it loaded), CreateCone, AppManager's overlays and isCylinder,
// the pipeline's shared record (its assets_name is emptied on unload, so the same cylinder
// found again asks the server afresh), CallInOptInController.

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/ref.h"
#include "engine/renderer.h"
#include "engine/routine.h"
#include "formats/records.h"
#include "platform/video_player.h"
#include "video/video_player_link.h"

class CylinderVideoPlayManager : public engine::Component {
  public:
    static engine::Ref<CylinderVideoPlayManager> Instance;

    // The cylinder target's found event: target object, side length, bottom and top diameter.
    void OnTrakingFound(engine::GameObject& target, float height, float bottom, float top);
    void SetMarkerInfo(MarkerInfoRef info);
    void PlayVideo(std::string url);
    // Stops and releases any video silently (before a flat video is shown).
    void Unload();
    // The target was lost: BtnUnload.
    void OnTrackingLost();
    // Close button, loss and end of a non-looping video: back to scanning.
    void BtnUnload();
    // End action of looping videos.
    void Nothing() {}

    bool isVideoPlaying = false;
    std::string lastVideoUrl;
    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();
    glm::vec4 myColor{0.0f};  // key colour parsed from hex_color

    // --- scene references ---
    engine::Ref<engine::GameObject> _videoScreen;  // carries a MeshFilter and a Renderer
    engine::Material matChromaKey;
    engine::Material matNormal;
    engine::Ref<engine::GameObject> panel_Loading;  // the controller's own indicator
    engine::Ref<engine::GameObject> btnClose;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    platform::VideoPlayer& player() const { return Service<platform::VideoPlayer>(); }
    engine::Renderer& surface() const;
    void ApplyMaterial(const VideoData& data);
    void OnLoad();
    void OnFirstFrame();
    void StopAndRelease();
    engine::Routine UpdateTracking();

    video::VideoPlayerLink link_;
};

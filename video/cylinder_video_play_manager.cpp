/*
 * Drives a video over a cylinder or cone target. The found event shapes and places a hidden
 * surface; the record then picks the material and loads the URL, the ready event starts playback
 * and the first frame reveals the surface. isVideoPlaying turns true when loading is requested,
 * not when a picture appears. While it is false, neither unload path touches the player, which the
 * flat controller also uses.
 */
#include "video/cylinder_video_play_manager.h"

#include "core/scanner_link.h"
#include "engine/log.h"
#include "leads/call_in_opt_in_controller.h"
#include "video/create_cone.h"
#include "video/html_color.h"
#include "video/video_controller_awake.h"
#include "video/video_usage_report.h"

engine::Ref<CylinderVideoPlayManager> CylinderVideoPlayManager::Instance;

void CylinderVideoPlayManager::Awake() {
    video::AwakeVideoController(
        *this, Instance, link_, player(), "CylinderVideoPlayManager",
        {&CylinderVideoPlayManager::OnLoad, &CylinderVideoPlayManager::OnFirstFrame});
}

void CylinderVideoPlayManager::OnDestroy() {
    // The link holds callbacks into this object and a pointer to lastVideoUrl, so it must not
    // outlive the controller.
    link_.Disconnect();
}

engine::Renderer& CylinderVideoPlayManager::surface() const {
    return _videoScreen->RequireComponent<engine::Renderer>();
}

void CylinderVideoPlayManager::OnTrakingFound(engine::GameObject& target, float height,
                                              float bottom, float top) {
    engine::Log("Create Cylinder");
    player().ResizeTexture();
    engine::Transform& screen = _videoScreen->transform();
    // Detached first, so that the resets below are not relative to a target found earlier.
    screen.SetParent(nullptr, engine::KeepWorldPose::Yes);
    screen.SetLocalPosition({0, 0, 0});
    screen.SetLocalEulerAngles({0, 0, 0});
    CreateCone::Instance->Create(*_videoScreen, height, bottom, top);
    surface().enabled = false;
    player().SetRenderTarget(_videoScreen->name());
    // The cone is built along +z; turned (90, 180, 0) its top ring sits at y = 1 and its
    // bottom ring at y = 1 - height in the target's frame.
    screen.SetParent(&target.transform(), engine::KeepWorldPose::No);
    // The final pose comes after Create, which leaves its own rotation of (90, 0, 0) on the
    // screen.
    screen.SetLocalPosition({0, 1, 0});
    screen.SetLocalEulerAngles({90, 180, 0});
}

void CylinderVideoPlayManager::SetMarkerInfo(MarkerInfoRef info) {
    markerInfo = std::move(info);
    engine::Log("SetMarker\t" + markerInfo->assets_url);
    PlayVideo(markerInfo->assets_url);
    // Half the surface's x scale: a scale of 2 puts the indicator at z = 1.
    const float depth = _videoScreen->transform().localScale().x * 0.5f;
    panel_Loading->transform().SetLocalPosition({0, 0, depth});
    panel_Loading->SetActive(true);
}

void CylinderVideoPlayManager::PlayVideo(std::string url) {
    const VideoData& data = markerInfo->videoData;
    btnClose->SetActive(true);
    link_.SetEndAction(data.is_loop, [this] { BtnUnload(); });
    ApplyMaterial(data);
    if (url == lastVideoUrl) {
        engine::Log("Cylinder...Old");
        player().Play();
        isVideoPlaying = true;
        panel_Loading->SetActive(false);
    } else if (isVideoPlaying) {
        // Another video is already loading or showing: it stays, and no usage report is sent.
        return;
    } else {
        engine::Log("Cylinder...New");
        // Stored before Load, because the link accepts player events only for the URL held here.
        lastVideoUrl = url;
        surface().enabled = false;
        player().Load(url);
        isVideoPlaying = true;
    }
    StartCoroutine(UpdateTracking());
}

// The chroma key takes the record's own colour and ranges; a colour that does not parse
// keys out (0, 0, 0, 0).
void CylinderVideoPlayManager::ApplyMaterial(const VideoData& data) {
    engine::Renderer& renderer = surface();
    if (!data.green_screen) {
        renderer.material = matNormal;
        return;
    }
    renderer.material = matChromaKey;
    // Reset first, so a colour that fails to parse does not leave the previous record's key in
    // place. "#00FF00" gives (0, 1, 0, 1).
    myColor = glm::vec4(0.0f);
    if (auto parsed = video::ParseHtmlColor(data.hex_color))
        myColor = *parsed;
    renderer.material.SetColor("_CKCol", myColor);
    renderer.material.SetFloat("_Range", data.chroma_range);
    renderer.material.SetFloat("_HueRange", data.chroma_hue_range);
}

void CylinderVideoPlayManager::OnLoad() {
    engine::Log("OnLoad.......cylinder");
    player().Play();
}

void CylinderVideoPlayManager::OnFirstFrame() {
    surface().enabled = true;
    panel_Loading->SetActive(false);
    engine::Log("OnFirstFrame.......cylinder");
}

engine::Routine CylinderVideoPlayManager::UpdateTracking() {
    co_await video::SendVideoUsageReport(this, markerInfo->assets_name);
}

void CylinderVideoPlayManager::OnTrackingLost() {
    BtnUnload();
}

void CylinderVideoPlayManager::BtnUnload() {
    engine::Log("Unload...Cylinder");
    btnClose->SetActive(false);
    markerInfo->assets_name.clear();
    // The video is released below, so the same URL must load afresh instead of taking the resume
    // branch.
    lastVideoUrl.clear();
    ScannerLink::Target().isCylinder = false;
    ScannerLink::Report(ScannerLink::Events().scanLineWanted, ScanLineEntrance::Replay);
    ScannerLink::Report(ScannerLink::Events().contentShowing);
    panel_Loading->SetActive(false);
    CallInOptInController::Instance->OnTrackerLost();
    // The resets above run even with no video; stopping the player here without one of our own
    // could end the flat controller's video.
    if (!isVideoPlaying)
        return;
    engine::Log("Stop...Cylinder");
    StopAndRelease();
}

// Unlike BtnUnload, this leaves the close button, the overlays and the shared record as they are.
void CylinderVideoPlayManager::Unload() {
    lastVideoUrl.clear();
    if (isVideoPlaying)
        StopAndRelease();
}

void CylinderVideoPlayManager::StopAndRelease() {
    player().Stop();
    player().Unload();
    surface().enabled = false;
    isVideoPlaying = false;
}

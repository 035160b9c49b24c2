#include "video/cylinder_video_play_manager.h"

#include "engine/log.h"

engine::Ref<CylinderVideoPlayManager> CylinderVideoPlayManager::Instance;

void CylinderVideoPlayManager::Awake() {
    Instance = *this;
}

void CylinderVideoPlayManager::OnTrakingFound(engine::GameObject& target, float, float, float) {
    engine::Log("CylinderVideoPlayManager.OnTrakingFound " + target.name());
}

void CylinderVideoPlayManager::SetMarkerInfo(MarkerInfoRef info) {
    markerInfo = std::move(info);
    engine::Log("CylinderVideoPlayManager.SetMarkerInfo " + markerInfo->assets_url);
}

void CylinderVideoPlayManager::Unload() {
    engine::Log("CylinderVideoPlayManager.Unload");
}
void CylinderVideoPlayManager::OnTrackingLost() {
    engine::Log("CylinderVideoPlayManager.OnTrackingLost");
}
void CylinderVideoPlayManager::BtnUnload() {
    engine::Log("CylinderVideoPlayManager.BtnUnload");
}

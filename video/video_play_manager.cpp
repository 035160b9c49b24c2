#include "video/video_play_manager.h"

#include "engine/log.h"

engine::Ref<VideoPlayManager> VideoPlayManager::Instance;

void VideoPlayManager::Awake() {
    Instance = *this;
}

void VideoPlayManager::SetMarkerInfo(MarkerInfoRef info) {
    markerInfo = std::move(info);
    engine::Log("VideoPlayManager.SetMarkerInfo " + markerInfo->assets_url);
}

void VideoPlayManager::Unload() {
    engine::Log("VideoPlayManager.Unload");
}
void VideoPlayManager::OnTrackingLost() {
    engine::Log("VideoPlayManager.OnTrackingLost");
}
void VideoPlayManager::BtnUnload() {
    engine::Log("VideoPlayManager.BtnUnload");
}
void VideoPlayManager::BtnStop() {
    engine::Log("VideoPlayManager.BtnStop");
}

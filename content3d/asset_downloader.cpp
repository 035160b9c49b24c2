#include "content3d/asset_downloader.h"

#include "engine/log.h"

engine::Ref<AssetDownloader> AssetDownloader::Instance;

void AssetDownloader::Awake() {
    Instance = *this;
}

void AssetDownloader::DownloadAssets(std::string url, std::string sName, OnModel,
                                     std::string markerName) {
    engine::Log("AssetDownloader.DownloadAssets " + url + " " + sName + " " + markerName);
}

void AssetDownloader::RemoveAllAssets() {
    engine::Log("AssetDownloader.RemoveAllAssets");
}

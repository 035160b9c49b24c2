#pragma once
// Fetches or reuses an asset bundle, loads the named model from it and hands it over.
// Placeholder until the 3D content lands: it records the calls.

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"

class AssetDownloader : public engine::Component {
  public:
    static engine::Ref<AssetDownloader> Instance;

    using OnModel = std::function<void(engine::GameObject& model)>;
    // url: the bundle file; sName: cache file (lower-cased) and object name; markerName: sent
    // in the usage report.
    void DownloadAssets(std::string url, std::string sName, OnModel onCall, std::string markerName);
    // Empties the cache folder.
    void RemoveAllAssets();

  protected:
    void Awake() override;
};

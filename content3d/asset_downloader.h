#pragma once
// AssetDownloader: fetches a 3D model's bundle file (or reuses the cached one), loads the named
// model from it and hands it to the caller's callback, showing a progress panel while a file is
// fetched and reporting each delivered model to the usage tracking. The marker pipeline and the
// markerless catalogue start downloads through Instance; the side menu's cache entry empties
// the cache through RemoveAllAssets.
//
// Cache: one file per bundle in DataDir()/"ARAssets", named by the lower-cased bundle name
// (content3d::CacheFileName keeps names that are not plain file names inside the folder). A
// cached file is used without any request; a file that does not open as a bundle is deleted
// and fetched again, up to kMaxFailedOpens opens of the same download, after which the
// progress panel goes and the message panel says the content could not be loaded. A fetch
// that failed by time-out gives up at once (its open counts as the last one), so a stalling
// server shows the message after one deadline, not three. A bundle that opens but lacks the
// named model is deleted too, so a later scan fetches the mended file.
//
// The model handed over is a template: an object tree held in memory (inactive, in the scene
// that outlives scene loads), which the callback copies into its own place at once. Templates
// are freed when the next download starts.
//
// Touches: the web client, the data folder, the device's id and version, LocationHandler,
// its own panels. Everything runs in routines on the main thread; downloads run side by side.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "formats/model_node.h"
#include "platform/web_request.h"

class AssetDownloader : public engine::Component {
  public:
    static engine::Ref<AssetDownloader> Instance;

    // Opens of one download's file that may fail before it is given up.
    static constexpr int kMaxFailedOpens = 3;

    using OnModel = std::function<void(engine::GameObject& model)>;

    // url: the bundle file; sName: the cache file (lower-cased) and the object to load (as
    // given); onCall: gets the loaded model; markerName: sent in the usage report. A download
    // already running goes on beside the new one.
    void DownloadAssets(std::string url, std::string sName, OnModel onCall, std::string markerName);
    // Empties the cache folder and says so in the message panel.
    void RemoveAllAssets();
    // Stops every routine of the downloader and starts the download afresh.
    void RestartDownload(std::string url, std::string sName, OnModel onCall);

    // The message panel: title and text for 2 s.
    engine::Routine ShowMsg(std::string title, std::string msg);
    // One usage report for markerName.
    engine::Routine UpdateTracking();

    // DataDir()/"ARAssets" and the cache file of a bundle name inside it.
    std::filesystem::path CacheFolder() const;
    std::filesystem::path CachePath(const std::string& sName) const;

    std::string markerName;
    platform::WebRequest uwr;  // the latest file fetch, kept after it completes

    engine::Ref<engine::GameObject> panel_Progress;
    engine::Ref<engine::ui::Image> imgProgress;
    engine::Ref<engine::ui::Text> txtProgress;
    engine::Ref<engine::ui::Text> txtTitle;
    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::GameObject> panel_Alert;

    // What the reader is told when a download is given up.
    static constexpr const char* kFailedTitle = "Download failed";
    static constexpr const char* kFailedMessage = "The content could not be loaded.";

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Routine AssetBundleManager(std::string url, std::string sName, OnModel onCall,
                                       int failedOpens);
    void RestartDownload(std::string url, std::string sName, OnModel onCall, int failedOpens);
    void GiveUp();
    engine::GameObject& MakeTemplate(const content3d::ModelNode& node);
    void FreeUnusedTemplates();

    engine::Ref<engine::GameObject> templates_;  // holder of the models handed over
};

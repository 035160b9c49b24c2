/*
 * Brings a named model from a remote bundle file to a callback by way of a disk cache.
 * DownloadAssets starts the AssetBundleManager routine, which fetches the file if the cache lacks
 * it, opens it, instantiates the model under a hidden holder, calls back and then starts the usage
 * report. A file that fails to open is deleted and the routine restarts itself with a higher
 * failure count, until GiveUp ends the attempt. Meanwhile Update paints the progress of the fetch
 * held in uwr.
 */
#include "content3d/asset_downloader.h"

#include <cmath>
#include <optional>
#include <system_error>

#include "content3d/cache_file_name.h"
#include "content3d/model_instance.h"
#include "core/web_conventions.h"
#include "device/location_handler.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "formats/gltf_bundle.h"
#include "platform/device.h"
#include "platform/settings.h"
#include "platform/web.h"

engine::Ref<AssetDownloader> AssetDownloader::Instance;

namespace {

// What opening a cached file gave: the named model, or why the file is not a bundle. The
// bundle itself is freed on return; the model is a copy that lives on.
struct OpenedModel {
    // Test opened before node: opened true with an empty node means a sound bundle that lacks the
    // name, which is handled differently from a file that did not open.
    bool opened = false;
    std::string error;
    std::optional<content3d::ModelNode> node;
};

OpenedModel OpenAndLoad(const std::filesystem::path& path, const std::string& name) {
    auto bundle = content3d::OpenBundle(path);
    if (!bundle)
        return {false, bundle.Error(), std::nullopt};
    return {true, {}, bundle->LoadNode(name)};
}

std::string PercentText(double progress) {
    // Rounds to whole percents, so 0.426 gives 42.6 and then "43%".
    return std::to_string(std::lround(progress * 100.0)) + "%";
}

}  // namespace

void AssetDownloader::Awake() {
    if (!Instance)
        Instance = *this;
}

void AssetDownloader::OnDestroy() {
    // The holder outlives scene loads, so it would not go with this component's scene; it has to
    // be destroyed by hand.
    if (auto* holder = templates_.TryGet())
        engine::Destroy(*holder);
}

std::filesystem::path AssetDownloader::CacheFolder() const {
    return Service<platform::Settings>().DataDir() / "ARAssets";
}

std::filesystem::path AssetDownloader::CachePath(const std::string& sName) const {
    return CacheFolder() / content3d::CacheFileName(sName);
}

void AssetDownloader::DownloadAssets(std::string url, std::string sName, OnModel onCall,
                                     std::string marker) {
    markerName = std::move(marker);
    FreeUnusedTemplates();
    StartCoroutine(AssetBundleManager(std::move(url), std::move(sName), std::move(onCall), 0));
}

void AssetDownloader::RestartDownload(std::string url, std::string sName, OnModel onCall) {
    RestartDownload(std::move(url), std::move(sName), std::move(onCall), 0);
}

// Carries the failure count into the new routine, so the limit holds across restarts; the public
// overload starts again from 0.
void AssetDownloader::RestartDownload(std::string url, std::string sName, OnModel onCall,
                                      int failedOpens) {
    StopAllCoroutines();
    StartCoroutine(
        AssetBundleManager(std::move(url), std::move(sName), std::move(onCall), failedOpens));
}

engine::Routine AssetDownloader::AssetBundleManager(std::string url, std::string sName,
                                                    OnModel onCall, int failedOpens) {
    engine::Log("start downloading assetbundle\t" + url);
    const std::filesystem::path path = CachePath(sName);
    std::error_code error;
    std::filesystem::create_directories(CacheFolder(), error);

    // Stays false when the cached file is used, so a cached file that does not open still gets a
    // fresh fetch.
    bool timed_out = false;
    if (!std::filesystem::exists(path, error)) {
        panel_Progress->SetActive(true);
        uwr = Service<platform::Web>().Download(url, path);
        // A local copy is awaited because another download may replace uwr while this routine is
        // suspended.
        platform::WebRequest request = uwr;
        co_await request;
        if (!request.Failed()) {
            engine::Log(
                "<color=green> Sucess :</color> File successfully downloaded and saved to " +
                path.string());
        } else {
            engine::Log("Error Found " + request.Error());
            engine::Log("Current Scene : " + runtime().scenes().ActiveScene().name());
            co_await engine::EndOfFrame();
            core::LogRequestError(request.Error());
            timed_out = request.TimedOut();
        }
    }

    engine::Log("start loading assetbundle");
    co_await engine::WaitForSeconds(0.1f);

    // A failed fetch comes through here too: if it left no file at path, the open fails, and the
    // one failure path below chooses between retry and giving up.
    OpenedModel opened = OpenAndLoad(path, sName);
    // With the limit at 3, failedOpens runs 0, 1, 2: the first two failures restart with 1 and 2,
    // the third makes 2 + 1 >= 3 and gives up.
    if (!opened.opened) {
        engine::Log("<color=red> Error :</color>Failed to load AssetBundle!");
        // The file must go before the restart, or the exists check would take the bad copy for a
        // cache hit and never fetch again.
        std::filesystem::remove(path, error);
        co_await engine::WaitForSeconds(0.1f);
        // A server that let the deadline pass would only make the reader wait that long again.
        if (timed_out || failedOpens + 1 >= kMaxFailedOpens) {
            engine::LogError("giving up on " + url + " after " + std::to_string(failedOpens + 1) +
                             " failed opens: " + opened.error);
            GiveUp();
            co_return;
        }
        RestartDownload(url, sName, onCall, failedOpens + 1);
        co_return;
    }

    if (!opened.node) {
        // The file is a bundle, only without that model. Fetching it again now would not help,
        // but the server may mend it: the file goes, so the next scan fetches it afresh.
        engine::LogError("<color=red> Error :</color>No object named " + sName +
                         " in the AssetBundle");
        std::filesystem::remove(path, error);
        GiveUp();
        co_return;
    }
    engine::GameObject& model = MakeTemplate(*opened.node);
    opened.node.reset();
    if (onCall)
        onCall(model);
    panel_Progress->SetActive(false);
    StartCoroutine(UpdateTracking());
}

// Ends a failed attempt for the reader; onCall is not called, so the caller learns nothing of the
// failure through it.
void AssetDownloader::GiveUp() {
    panel_Progress->SetActive(false);
    StartCoroutine(ShowMsg(kFailedTitle, kFailedMessage));
}

engine::GameObject& AssetDownloader::MakeTemplate(const content3d::ModelNode& node) {
    if (!templates_) {
        engine::GameObject& holder = gameObject().scene().CreateGameObject("ModelTemplates");
        holder.SetActive(false);
        runtime().scenes().DontDestroyOnLoad(holder);
        templates_ = holder;
    }
    // The holder is asked for its own scene, since DontDestroyOnLoad has moved it out of this
    // component's.
    return content3d::InstantiateModel(node, templates_->scene(), &templates_->transform());
}

void AssetDownloader::FreeUnusedTemplates() {
    auto* holder = templates_.TryGet();
    if (!holder)
        return;
    for (engine::Transform* child : holder->transform().children())
        engine::Destroy(child->gameObject());
}

void AssetDownloader::Update() {
    // uwr is invalid until the first fetch; afterwards it stays set, so the bar shows the latest
    // fetch, also when several run at once.
    if (!uwr.IsValid())
        return;
    const double progress = uwr.Progress();
    imgProgress->fillAmount = static_cast<float>(progress);
    std::string text = PercentText(progress);
    if (txtProgress->text() != text)
        txtProgress->SetText(std::move(text));
}

engine::Routine AssetDownloader::UpdateTracking() {
    const auto& device = Service<platform::Device>();
    float latitude = 0;
    float longitude = 0;
    // Without a LocationHandler the report still goes out, with 0, 0 as the position.
    if (auto* location = LocationHandler::Instance.TryGet()) {
        latitude = location->latitude;
        longitude = location->longitude;
    }
    const std::string url =
        core::UsageReportUrl(core::UsageForm::Markerless, markerName, device.UniqueId(),
                             device.IsAndroid(), device.AppVersion(), latitude, longitude);
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
}

void AssetDownloader::RemoveAllAssets() {
    const std::filesystem::path folder = CacheFolder();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        StartCoroutine(ShowMsg("All clear!", "Cache is empty."));
        return;
    }
    // The folder itself goes too; AssetBundleManager creates it again before it fetches.
    std::filesystem::remove_all(folder, error);
    engine::Log("CACHE CLEARED !!!!");
    StartCoroutine(
        ShowMsg("Cache Cleared!", "All downloaded content has been removed from memory."));
}

engine::Routine AssetDownloader::ShowMsg(std::string title, std::string msg) {
    txtTitle->SetText(std::move(title));
    txtDiscription->SetText(std::move(msg));
    panel_Alert->SetActive(true);
    co_await engine::WaitForSeconds(2.0f);
    panel_Alert->SetActive(false);
}

// AppManager: the marker pipeline, from a found page to the content controller of its kind.
//
//   OnTrackingDeviceDBFound / OnTrackingFound  busy check, cache of one, overlays
//   GetMarkerInfo                              request, reading, premium gate, labelling
//   OnMarkerGet                                https rewrite, dispatch by marker_type
//   OnTrackingLost, ShowScanningAnimation, BtnUnload
#include <algorithm>
#include <cctype>

#include "accounts/panel_alert.h"
#include "content3d/asset_downloader.h"
#include "content3d/object3d_handler.h"
#include "core/constant.h"
#include "core/pref_keys.h"
#include "core/social_groups.h"
#include "core/web_conventions.h"
#include "device/location_handler.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/text.h"
#include "leads/call_in_opt_in_controller.h"
#include "platform/device.h"
#include "platform/web.h"
#include "scanner/app_manager.h"
#include "video/cylinder_video_play_manager.h"
#include "video/video_play_manager.h"

namespace {

constexpr float kScanLineFadeSeconds = 1.0f;
constexpr const char* kPremiumTitle = "Attention";
constexpr const char* kPremiumMessage = "This is premium content. Please subscribe to access.";

}  // namespace

// The three fields must be set before OnTrackingFound: its busy check reads isCylinder, and the
// reply is later labelled from assets_name. For the trackable "page1" the URL is built from
// "Video/page1.mp4". The string is moved only in the last call, after its other uses.
void AppManager::OnTrackingDeviceDBFound(std::string trackable, bool value) {
    assets_name = trackable;
    isCylinder = value;
    assets_url = core::ContentFileUrl("Video/" + trackable + ".mp4");
    OnTrackingFound(std::move(trackable));
}

void AppManager::OnTrackingDeviceDBLost(std::string /*trackable*/, bool /*value*/) {
    OnTrackingLost();
}

void AppManager::OnTrackingFound(std::string trackable) {
    engine::Log("OnTrackingFound: " + trackable);
    // This check comes before any overlay or flag changes, so a find that is ignored leaves the
    // playing video's screen untouched.
    if (ContentControllerBusyWithOther(trackable))
        return;

    // Cleared before the request starts, so that a loss during the request sets it again and
    // OnMarkerGet can see it when the reply arrives.
    isMarkerLost = false;
    panel_ScanLineAnimation->SetTrigger("Hide");
    StartCoroutine(DeactivateScanLine());
    markerlessBtn->SetActive(false);
    panel_Loading->SetActive(true);

    // The held record is a cache of one, keyed by the name LabelRecordWithFoundTarget gave it.
    // Finding "A" twice in a row with premium 0 sends one request: the second find goes straight
    // to OnMarkerGet. Finding "B" in between replaces the record, so "A" is requested again.
    if (markerInfo->assets_name == trackable) {
        if (markerInfo->premium != 1) {
            OnMarkerGet();
            return;
        }
        // Held premium info: ask again, so a reader who has logged in since is let through.
        panel_ScanLine->SetActive(true);
        // This also switches off the loading overlay turned on above, so a repeated premium
        // request runs behind the scanning look.
        ShowScanningLook();
    }
    StartCoroutine(GetMarkerInfo(std::move(trackable)));
}

// The controller asked is the one for the new target's kind, since isCylinder was set before the
// call. While "A" plays on that controller, finding "B" counts as busy, but finding "A" again does
// not and can proceed.
bool AppManager::ContentControllerBusyWithOther(const std::string& trackable) const {
    const bool playing = isCylinder ? CylinderVideoPlayManager::Instance->isVideoPlaying
                                    : VideoPlayManager::Instance->isVideoPlaying;
    return playing && markerInfo->assets_name != trackable;
}

// The object stays active for one second because switching it off at once would cut short the
// "Hide" animation triggered just before.
engine::Routine AppManager::DeactivateScanLine() {
    co_await engine::WaitForSeconds(kScanLineFadeSeconds);
    panel_ScanLine->SetActive(false);
}

// Turns a marker name into a dispatched record. A failed request, unreadable social lists or an
// unreadable record each end the routine before markerInfo is assigned, so the previous record
// stays held. The name is taken by value because it must survive the suspension.
engine::Routine AppManager::GetMarkerInfo(std::string marker) {
    // Both coordinates stay 0 when there is no LocationHandler; the request is still sent with
    // them.
    float latitude = 0;
    float longitude = 0;
    if (auto* location = LocationHandler::Instance.TryGet()) {
        latitude = location->latitude;
        longitude = location->longitude;
    }
    std::string url = core::Query(core::ApiUrlWithExtraSlash("get-marker-info.php"))
                          .Add("marker_name", marker)
                          .Add("ud_id", Service<platform::Device>().UniqueId())
                          .Add("rebrand_id", Constant::REBRAND_ID)
                          .Add("lat", latitude)
                          .Add("long", longitude)
                          .Add("t", core::RandomT())
                          .Take();
    engine::Log(url);
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;

    const std::string& body = request.Text();
    engine::Log(body);
    if (auto social = Processjson(body); !social) {
        engine::LogError(social.error);
        co_return;
    }
    auto info = ReadMarkerInfo(body);
    if (!info) {
        engine::LogError(info.Error());
        co_return;
    }
    // The reference is replaced rather than the old record edited, so a controller still holding
    // the earlier record does not see it change.
    markerInfo = std::move(*info);

    if (PremiumGateCloses()) {
        markerInfo->assets_url = markerInfo->videoData.video_path;
        // The record is labelled even though its content is withheld. The next find of the same
        // page then matches by name and takes the premium branch in OnTrackingFound, which asks
        // the server again instead of dispatching.
        LabelRecordWithFoundTarget();
        panel_Alert->SetActive(true);
        panel_Alert->RequireComponent<Panel_Alert>().ShowPanelLogin(kPremiumTitle, kPremiumMessage);
        co_return;
    }
    // A "3D" marker loads from the URL formed when its target was found; other types load from the
    // video path in the reply. This must run before OnMarkerGet, which rewrites and passes on the
    // chosen URL.
    markerInfo->assets_url =
        markerInfo->marker_type == "3D" ? assets_url : markerInfo->videoData.video_path;
    LabelRecordWithFoundTarget();
    OnMarkerGet();
}

// The gate closes only when premium is exactly 1 and no session id is stored. Any other premium
// value passes without regard to login.
bool AppManager::PremiumGateCloses() const {
    return markerInfo->premium == 1 &&
           Service<engine::Prefs>().GetString(pref_keys::kSessionId).empty();
}

void AppManager::LabelRecordWithFoundTarget() {
    // The reply is labelled with the target found last, which may be newer than the request.
    markerInfo->assets_name = assets_name;
    Constant::MARKER_NAME = assets_name;
    markerInfo->isCylinder = isCylinder;
}

ReadOutcome AppManager::Processjson(std::string_view jsonString) {
    return ReadSocialGroups(jsonString);
}

void AppManager::OnMarkerGet() {
    // Repeating this on a cached record is harmless: "http:" becomes "https:", and "https:" no
    // longer contains "http:", so a second pass changes nothing.
    engine::ReplaceAll(markerInfo->assets_url, "http:", "https:");

    // A reply can arrive after the page has gone. If the record hides its video on loss, the video
    // is not started and the scanning look returns; if it does not, the video starts although the
    // page is out of view.
    const bool skipped_because_lost =
        isMarkerLost && markerInfo->videoData.shouldVideoHideOnMarkerLost;
    // Lower-casing lets "Video" and "video" take the same branch, and turns "3D" into "3d". A type
    // outside these branches dispatches no content, yet the opt-in controller below still receives
    // the record.
    const std::string type = engine::AsciiLower(markerInfo->marker_type);
    if (type == "video" || type == "cylinder" || type == "device") {
        if (skipped_because_lost)
            ShowScanningLook();
        else
            DispatchVideo();
    } else if (type == "3d") {
        DispatchModel();
    }
    if (!skipped_because_lost)
        CallInOptInController::Instance->SetMarkerInfo(markerInfo);
}

// The other controller is unloaded before the record is handed over, so the flat and cylinder
// videos do not stay loaded together. The record's isCylinder picks the controller, not its
// marker_type.
void AppManager::DispatchVideo() {
    if (markerInfo->isCylinder) {
        VideoPlayManager::Instance->Unload();
        CylinderVideoPlayManager::Instance->SetMarkerInfo(markerInfo);
    } else {
        CylinderVideoPlayManager::Instance->Unload();
        VideoPlayManager::Instance->SetMarkerInfo(markerInfo);
    }
}

void AppManager::DispatchModel() {
    // The handler is captured as a Ref because the download may finish after its scene has been
    // replaced; a plain reference could then point to freed memory.
    engine::Ref<Object3DHandler> handler = Object3DHandler::Instance;
    AssetDownloader::Instance->DownloadAssets(
        markerInfo->assets_url, markerInfo->assets_name,
        [handler](engine::GameObject& model) { handler->OnDownload(model); },
        markerInfo->assets_name);
}

void AppManager::OnTrackingLost() {
    const std::string type = engine::AsciiLower(markerInfo->marker_type);
    if ((type == "video" || type == "cylinder") && isCylinder)
        CylinderVideoPlayManager::Instance->OnTrackingLost();
    else
        VideoPlayManager::Instance->OnTrackingLost();
    // Set after the controller has applied its own rule. OnMarkerGet reads it if a reply for this
    // page is still on its way.
    isMarkerLost = true;
}

void AppManager::HideLoading() {
    panel_Loading->SetActive(false);
}

void AppManager::ShowScanLine(ScanLineEntrance entrance) {
    panel_ScanLine->SetActive(true);
    if (entrance == ScanLineEntrance::Replay)
        panel_ScanLineAnimation->SetTrigger("Show");
}

// This triggers the scan line's entrance but does not activate its object, which
// DeactivateScanLine may have switched off. A caller that needs it visible must activate it first,
// as OnTrackingFound does.
void AppManager::ShowScanningLook() {
    panel_ScanLineAnimation->SetTrigger("Show");
    markerlessBtn->SetActive(true);
    panel_Loading->SetActive(false);
}

void AppManager::ShowScanningAnimation() {
    engine::Log("ShowScanningAnimation()");
    ShowScanningLook();
    BtnUnload();
}

// The choice follows isCylinder on the manager, set by the latest find, rather than the copy in
// the held record.
void AppManager::BtnUnload() {
    if (isCylinder)
        CylinderVideoPlayManager::Instance->BtnUnload();
    else
        VideoPlayManager::Instance->BtnUnload();
}

#include "tests/support/scanner_world.h"

#include <stdexcept>

#include "accounts/panel_alert.h"
#include "content3d/asset_downloader.h"
#include "content3d/object3d_handler.h"
#include "core/constant.h"
#include "device/location_handler.h"
#include "engine/animator.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "leads/call_in_opt_in_controller.h"
#include "menus/main_menu.h"
#include "scenes/app_scenes.h"
#include "scenes/main_scene_parts.h"
#include "tracking/cloud_reco_trackable_event_handler.h"
#include "video/cylinder_video_play_manager.h"
#include "video/intro.h"
#include "video/video_play_manager.h"

namespace test_support {
namespace {

template <class T>
engine::GameObject& StandIn(engine::Scene& scene, const char* name) {
    if (engine::GameObject* existing = scene.Find(name))
        return *existing;
    engine::GameObject* canvas = scene.Find("Canvas");
    engine::GameObject& object =
        scene.CreateGameObject(name, canvas ? &canvas->transform() : nullptr);
    object.AddComponent<T>();
    return object;
}

void BuildScannerWithStandIns(engine::Scene& scene) {
    scenes::BuildMainScene(scene);
    StandIn<VideoPlayManager>(scene, "VideoPlayerManager");
    StandIn<CylinderVideoPlayManager>(scene, "CylinderVideoPlayManager");
    StandIn<Intro>(scene, "IntroObject");
    StandIn<AssetDownloader>(scene, "AssetDownloader");
    StandIn<Object3DHandler>(scene, "Object3DHandler");
    StandIn<CallInOptInController>(scene, "CallInOptIn");
    StandIn<MainMenu>(scene, "MainMenuObject");
    StandIn<CloudRecoTrackableEventHandler>(scene, "ImageTarget");
    StandIn<LocationHandler>(scene, "LocationHandler");
    if (!scene.Find("panel_Alert")) {
        engine::GameObject& panel = StandIn<Panel_Alert>(scene, "panel_Alert");
        panel.SetActive(false);
        for (const char* line : {"txtTitle", "txtDiscription"})
            scene.CreateGameObject(line, &panel.transform()).AddComponent<engine::ui::Text>();
    }
    scenes::WireCore(scene);
}

}  // namespace

ScannerWorld::ScannerWorld(std::string_view settings_json) : World(settings_json) {
    app->runtime.scenes().Register(std::string(kScannerUnderTest), BuildScannerWithStandIns);
}

void ScannerWorld::StartScanner() {
    app->runtime.scenes().LoadScene(kScannerUnderTest);
    Frame();  // the load applies at this frame's end
    Frame();  // the scene's first frame: Start of its components
}

std::string ScannerWorld::MarkerInfoPrefix(std::string_view marker) {
    return Constant::BASE_URL +
           "/AppAPIV6.17/get-marker-info.php?marker_name=" + std::string(marker);
}

void ScannerWorld::RouteMarker(std::string_view marker, std::string body, int status) {
    web().RoutePrefix(MarkerInfoPrefix(marker) + "&", {.status = status, .body = std::move(body)});
}

int ScannerWorld::MarkerRequests() const {
    return static_cast<int>(
        app->device.web.RequestsTo(Constant::BASE_URL + "/AppAPIV6.17/get-marker-info.php").size());
}

std::vector<std::string> ScannerWorld::Triggers(std::string_view alias) {
    auto* animator = Object(alias).GetComponent<engine::Animator>();
    if (!animator)
        throw std::runtime_error("no Animator on '" + std::string(alias) + "'");
    return animator->Triggers();
}

namespace {
int Lines(ScannerWorld& world, const std::string& line) {
    int count = 0;
    for (const auto& logged : world.log.Lines())
        count += logged.text == line ? 1 : 0;
    return count;
}
}  // namespace

int FlatVideoGotCount(ScannerWorld& world, std::string_view url) {
    return Lines(world, "VideoPlayManager.SetMarkerInfo " + std::string(url));
}
int CylinderVideoGotCount(ScannerWorld& world, std::string_view url) {
    return Lines(world, "CylinderVideoPlayManager.SetMarkerInfo " + std::string(url));
}
int ModelRequestedCount(ScannerWorld& world, std::string_view url, std::string_view name) {
    return Lines(world, "AssetDownloader.DownloadAssets " + std::string(url) + " " +
                            std::string(name) + " " + std::string(name));
}
int LeadArmedCount(ScannerWorld& world, std::string_view marker) {
    return Lines(world, "CallInOptInController.SetMarkerInfo " + std::string(marker));
}
int AnyContentDispatchedCount(ScannerWorld& world) {
    return world.log.Count("VideoPlayManager.SetMarkerInfo") +
           world.log.Count("AssetDownloader.DownloadAssets");
}
int LostReportedToFlat(ScannerWorld& world) {
    return Lines(world, "VideoPlayManager.OnTrackingLost");
}
int LostReportedToCylinder(ScannerWorld& world) {
    return Lines(world, "CylinderVideoPlayManager.OnTrackingLost");
}
int UnloadedThroughFlatButton(ScannerWorld& world) {
    return Lines(world, "VideoPlayManager.BtnUnload");
}
int UnloadedThroughCylinderButton(ScannerWorld& world) {
    return Lines(world, "CylinderVideoPlayManager.BtnUnload");
}
int FlatVideoStopped(ScannerWorld& world) {
    return Lines(world, "VideoPlayManager.BtnStop");
}
bool LoginAlertShown(ScannerWorld& world, std::string_view title, std::string_view text) {
    return Lines(world, "Panel_Alert.ShowPanelLogin " + std::string(title) + " / " +
                            std::string(text)) == 1;
}
bool AlertShown(ScannerWorld& world, std::string_view title, std::string_view text) {
    return Lines(world,
                 "Panel_Alert.ShowPanel " + std::string(title) + " / " + std::string(text)) == 1;
}
int MainMenuOpened(ScannerWorld& world) {
    return Lines(world, "MainMenu.showMenu");
}
int IntroScreenShown(ScannerWorld& world) {
    return Lines(world, "Intro.showIntroscreen");
}

}  // namespace test_support

#pragma once
// The scanner scene is built by subsystem, each in its own file (main_scene_<part>.cpp), in two
// passes: Build* makes the part's objects and controllers; Wire* sets the references that
// reach into other parts' objects, found by their unique names once every part exists.
// Components wake after the whole scene is built and wired (see engine/runtime.h).
//
// Object names are the names of the controller fields that hold them. Objects that other
// parts reach are named once and uniquely:
//   "Canvas" (screen UI root), "ARCamera" (the AR camera), "AppManager", "panel_ScanLine",
//   "panel_Loading", "markerlessBtn"                                         — core
//   "CloudRecognition" (cloud finder + CloudRecoEventHandler), "ImageTarget" (the cloud
//   template target + CloudRecoTrackableEventHandler), "DynamicDataSetLoader" — tracking
//   "VideoPlayerManager", "CylinderVideoPlayManager", "IntroObject", "AudioManager" — video
//   "AssetDownloader", "Object3DHandler"                                      — content3d
//   "CallInOptIn"                                                              — leads
//   "panel_Alert" (Panel_Alert), "panel_Login", "Footer_Alert"               — accounts
//   "MainMenuObject", "SideMenu"                                               — menus
//   "LocationHandler", "InternetChecker", "AppUpdateHandler", "NotificationHandler" — device

#include "engine/game_object.h"
#include "engine/scene.h"

namespace scenes {

// The roots every part hangs its objects on; made by the core part first.
struct MainSceneRoots {
    engine::GameObject* canvas = nullptr;     // "Canvas": screen-space UI
    engine::GameObject* ar_camera = nullptr;  // "ARCamera"
};

void BuildCoreObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildTrackingObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildVideoObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildContent3dObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildLeadObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildAccountObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildMenuObjects(engine::Scene& scene, MainSceneRoots& roots);
void BuildDeviceObjects(engine::Scene& scene, MainSceneRoots& roots);

// "CallInOptIn" with every pop-up of the lead controller; the markerless scene has its own.
class CallInOptInController& BuildLeadController(engine::Scene& scene, engine::GameObject* canvas);
// "AssetDownloader" with its progress panel and its message panel ("panel_AssetAlert") under
// `canvas`; the markerless scene has its own.
class AssetDownloader& BuildAssetDownloader(engine::Scene& scene, engine::GameObject* canvas);

void WireCore(engine::Scene& scene);
void WireTracking(engine::Scene& scene);
void WireVideo(engine::Scene& scene);
void WireContent3d(engine::Scene& scene);
void WireLeads(engine::Scene& scene);
void WireAccounts(engine::Scene& scene);
void WireMenus(engine::Scene& scene);
void WireDevice(engine::Scene& scene);

// Where every panel, button, text and list sits and how it is painted (main_scene_looks.cpp);
// the last step of the build.
void ApplyMainSceneLooks(engine::Scene& scene);
// The looks of the pop-ups the markerless scene shares with the scanner (the lead controller's,
// the bundle downloader's), under its own "Canvas".
void ApplyPopupLooks(engine::Scene& scene);

}  // namespace scenes

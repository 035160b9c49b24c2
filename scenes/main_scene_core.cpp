// The scanner scene's core objects and controllers. Stand-in until the app core lands: the
// roots and the overlays the content controllers reach.
#include "core/app_manager.h"
#include "scenes/bind.h"
#include "scenes/main_scene_parts.h"

namespace scenes {

void BuildCoreObjects(engine::Scene& scene, MainSceneRoots& roots) {
    roots.canvas = &scene.CreateGameObject("Canvas");
    roots.ar_camera = &scene.CreateGameObject("ARCamera");
    auto& manager = scene.CreateGameObject("AppManager").AddComponent<AppManager>();
    auto& scan_line = scene.CreateGameObject("panel_ScanLine", &roots.canvas->transform());
    Bind(manager.panel_ScanLine, scan_line, "AppManager.panel_ScanLine");
    Bind(manager.panel_ScanLineAnimation, scan_line.AddComponent<engine::Animator>(),
         "AppManager.panel_ScanLineAnimation");
    auto& loading = scene.CreateGameObject("panel_Loading", &roots.canvas->transform());
    loading.SetActive(false);
    Bind(manager.panel_Loading, loading, "AppManager.panel_Loading");
    Bind(manager.markerlessBtn, scene.CreateGameObject("markerlessBtn", &roots.canvas->transform()),
         "AppManager.markerlessBtn");
}

void WireCore(engine::Scene& /*scene*/) {}

}  // namespace scenes

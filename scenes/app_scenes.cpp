/*
 * Registers each scene's builder under its name and assembles the main scene in three passes.
 * Every group of objects is built before any group is wired, so wiring can refer to objects of
 * another group whatever their order. Looks are applied last, to the finished scene.
 */
#include "scenes/app_scenes.h"

#include "scenes/main_scene_parts.h"

namespace scenes {

void RegisterAppScenes(engine::SceneManager& scenes) {
    scenes.Register("Main", BuildMainScene);
    scenes.Register("GroundPlane", BuildGroundPlaneScene);
    scenes.Register("Notification", BuildNotificationScene);
}

void BuildMainScene(engine::Scene& scene) {
    MainSceneRoots roots;
    BuildCoreObjects(scene, roots);
    BuildTrackingObjects(scene, roots);
    BuildVideoObjects(scene, roots);
    BuildContent3dObjects(scene, roots);
    BuildLeadObjects(scene, roots);
    BuildAccountObjects(scene, roots);
    BuildMenuObjects(scene, roots);
    BuildDeviceObjects(scene, roots);

    WireCore(scene);
    WireTracking(scene);
    WireVideo(scene);
    WireContent3d(scene);
    WireLeads(scene);
    WireAccounts(scene);
    WireMenus(scene);
    WireDevice(scene);
    ApplyMainSceneLooks(scene);
}

}  // namespace scenes

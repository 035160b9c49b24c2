#pragma once
// The app's scenes, registered in build order: "Main" (index 0, the scanner, the app's first
// scene), "GroundPlane" (1, markerless placement), "Notification" (2, the notification list,
// also loaded on top of the scanner as "notification"). Names resolve in any letter case.

#include "engine/scene_manager.h"

namespace scenes {

void RegisterAppScenes(engine::SceneManager& scenes);

void BuildMainScene(engine::Scene& scene);
void BuildGroundPlaneScene(engine::Scene& scene);
void BuildNotificationScene(engine::Scene& scene);

}  // namespace scenes

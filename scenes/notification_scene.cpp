// The notification list scene.
#include "scenes/app_scenes.h"

namespace scenes {

void BuildNotificationScene(engine::Scene& scene) {
    scene.CreateGameObject("NotificationRoot");
}

}  // namespace scenes

/*
 * Looks for each of the two controllers by type and adds an object of the same name to the active
 * scene for one that is not found.
 */
#include "tests/support/controller_stand_ins.h"

#include "core/app_manager.h"
#include "engine/scene_manager.h"
#include "video/audio_manager.h"

namespace test_support {

void AddMissingControllers(World& world) {
    auto& scenes = world.runtime().scenes();
    engine::Scene& scene = scenes.ActiveScene();
    if (!scenes.FindObjectOfType<AppManager>())
        scene.CreateGameObject("AppManager").AddComponent<AppManager>();
    if (!scenes.FindObjectOfType<AudioManager>())
        scene.CreateGameObject("AudioManager").AddComponent<AudioManager>();
}

}  // namespace test_support

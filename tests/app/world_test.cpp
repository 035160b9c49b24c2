// The assembled app: scenes registered in build order, the scanner loaded first, the device
// services installed, and aliases and operations reachable the way scenarios reach them.
#include <gtest/gtest.h>

#include "engine/scene_manager.h"
#include "tests/support/world.h"

namespace test_support {
namespace {

TEST(AppWorld, LoadsTheScannerFirstWithEveryDeviceService) {
    World world;
    world.Start();
    auto& scenes = world.runtime().scenes();
    EXPECT_EQ(scenes.ActiveScene().name(), "Main");
    EXPECT_EQ(scenes.BuildIndexOf("main"), 0);
    EXPECT_EQ(scenes.BuildIndexOf("GroundPlane"), 1);
    EXPECT_EQ(scenes.BuildIndexOf("notification"), 2);
    EXPECT_TRUE(world.runtime().services().Has<platform::Web>());
    EXPECT_TRUE(world.runtime().services().Has<engine::Prefs>());
}

TEST(AppWorld, ReachesObjectsByAliasAndRunsBoundOperations) {
    World world;
    world.Start();
    engine::Scene& scene = world.runtime().scenes().ActiveScene();
    engine::GameObject& panel = scene.CreateGameObject("panel_Example");
    scene.SetAlias("Example.panel", panel);
    int taps = 0;
    scene.AddOperation("Example.BtnTap", [&taps] { ++taps; });
    EXPECT_EQ(&world.Object("Example.panel"), &panel);
    world.Call("Example.BtnTap");
    EXPECT_EQ(taps, 1);
    EXPECT_THROW(world.Object("Example.missing"), std::runtime_error);
}

}  // namespace
}  // namespace test_support

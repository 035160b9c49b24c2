// The assembled app: scenes registered in build order, the scanner loaded first, the device
// services installed, and aliases and operations reachable the way scenarios reach them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_world.h"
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

// A session stored by an earlier run is masked from the next run's first line on.
TEST(AppWorld, ASessionStoredByAnEarlierRunIsMaskedFromTheStart) {
    TempDir data;
    platform::Settings settings = platform::Settings::Defaults();
    settings.Override(nlohmann::json{{"data_dir", data.Path().string()}});
    {
        app::AppWorld first(settings);
        first.prefs.SetString("SESSIONID", "\"sid-7f3a9c\"");
        first.prefs.SetString("USERID", "\"user-4411\"");
        first.prefs.Save();
    }
    engine::LogCapture log;
    app::AppWorld second(settings);
    engine::Log("checkUserSession sessionID=sid-7f3a9c&userID=user-4411");
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().text.find("7f3a9c"), std::string::npos) << log.Lines().back().text;
    EXPECT_EQ(log.Lines().back().text.find("4411"), std::string::npos) << log.Lines().back().text;
}

}  // namespace
}  // namespace test_support

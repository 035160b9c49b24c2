// Scenes: Single and Additive loads, the DontDestroyOnLoad survivor, names in any case,
// reload by build index, async loads and unloads, and finding objects across scenes.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "tests/engine/engine_test_support.h"

namespace engine::testing {
namespace {

// Survives scene changes, like the app's manager.
struct Keeper : Component {
    // In a scene build, Awake waits until the builder has finished. The object therefore already
    // has its child when it moves to the surviving scene, and the child moves along.
    void Awake() override { runtime().scenes().DontDestroyOnLoad(gameObject()); }
};

// Empty on purpose: it is just a type that FindObjectsOfType can look for.
struct Marker : Component {};

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Registration order gives the build index, so Main is 0. The builder runs again on each
        // load of the scene, which `main_builds` counts.
        runtime.scenes().Register("Main", [this](Scene& scene) {
            ++main_builds;
            GameObject& manager = scene.CreateGameObject("AppManager");
            manager.AddComponent<Keeper>();
            scene.CreateGameObject("child", &manager.transform());
            GameObject& panel = scene.CreateGameObject("panel_Alert");
            panel.AddComponent<Recorder>(journal, "main");
            panel.AddComponent<Marker>();
            // Leaves an inactive object in the scene, so the tests can check that lookups and
            // destruction reach hidden objects as well.
            panel.SetActive(false);
        });
        runtime.scenes().Register("GroundPlane", [this](Scene& scene) {
            scene.CreateGameObject("plane").AddComponent<Recorder>(journal, "plane");
        });
        runtime.scenes().Register("Notification", [](Scene& scene) {
            scene.CreateGameObject("list").AddComponent<Marker>();
        });
        // Loads and unloads write to one list, so a test can compare their order relative to each
        // other as well as their number.
        loaded_listener = runtime.events().OnSceneLoaded([this](std::string_view name,
                                                                LoadSceneMode mode) {
            scene_log.push_back(std::string(mode == LoadSceneMode::Single ? "single " : "add ") +
                                std::string(name));
        });
        unloaded_listener = runtime.events().OnSceneUnloaded(
            [this](std::string_view name) { scene_log.push_back("unload " + std::string(name)); });
    }

    // Turns pointers into names, so object lists can be compared with literals and a failed check
    // prints something readable.
    std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
        std::vector<std::string> names;
        for (auto* o : objects)
            names.push_back(o->name());
        return names;
    }

    // Both journals come before the runtime because its teardown can still write to them. The
    // subscriptions come after it and are therefore destroyed first.
    Journal journal;
    Journal scene_log;
    int main_builds = 0;
    Runtime runtime;
    Subscription loaded_listener;
    Subscription unloaded_listener;
};

TEST_F(SceneTest, LoadsApplyAtTheEndOfTheFrameAndNamesIgnoreCase) {
    runtime.scenes().LoadScene("main");
    // The request is only queued so far; the scene becomes loaded and active when the frame ends.
    EXPECT_FALSE(runtime.scenes().IsLoaded("Main"));
    runtime.Frame();
    EXPECT_TRUE(runtime.scenes().IsLoaded("MAIN"));
    // The scene keeps the spelling it was registered with, although it was requested as "main".
    EXPECT_EQ(runtime.scenes().ActiveScene().name(), "Main");
    EXPECT_EQ(runtime.scenes().ActiveScene().buildIndex(), 0);
    EXPECT_EQ(scene_log, Journal({"single Main"}));
}

TEST_F(SceneTest, SingleLoadDestroysEverythingButDontDestroyOnLoad) {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    Ref<GameObject> manager = *runtime.scenes().FindObjectsByName("AppManager").front();
    Ref<GameObject> panel = *runtime.scenes().FindObjectsByName("panel_Alert").front();
    // The manager's Awake has already moved it out of Main, so unloading Main won't find it there.
    EXPECT_EQ(manager->scene().name(), "DontDestroyOnLoad");

    runtime.scenes().LoadScene("GroundPlane");
    runtime.Frame();
    EXPECT_TRUE(manager.IsAlive());
    EXPECT_TRUE(manager->Find("child")) << "the whole hierarchy survives";
    EXPECT_FALSE(panel.IsAlive());
    EXPECT_EQ(CountOf(journal, "main.OnDestroy"), 1);
    EXPECT_FALSE(runtime.scenes().IsLoaded("Main"));
    EXPECT_EQ(runtime.scenes().ActiveScene().name(), "GroundPlane");
    // The old scene is unloaded before the new one is reported. The first load has no "unload"
    // entry ahead of it.
    EXPECT_EQ(scene_log, Journal({"single Main", "unload Main", "single GroundPlane"}));
}

TEST_F(SceneTest, AdditiveLoadKeepsTheActiveSceneAndUnloadRemovesOnlyThatScene) {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    AsyncOperation load = runtime.scenes().LoadSceneAsync("notification", LoadSceneMode::Additive);
    // An async load isn't done when the call returns, even though its builder does no waiting; it
    // finishes when the frame applies it.
    EXPECT_FALSE(load.IsDone());
    runtime.Frame();
    EXPECT_TRUE(load.IsDone());
    EXPECT_FALSE(load.Failed());
    EXPECT_EQ(runtime.scenes().ActiveScene().name(), "Main");
    EXPECT_TRUE(runtime.scenes().IsLoaded("notification"));

    AsyncOperation unload = runtime.scenes().UnloadSceneAsync("notification");
    runtime.Frame();
    EXPECT_TRUE(unload.IsDone());
    // The scene was requested in lower case and is asked about in its registered spelling; both
    // mean the same scene.
    EXPECT_FALSE(runtime.scenes().IsLoaded("Notification"));
    EXPECT_TRUE(runtime.scenes().IsLoaded("Main"));
}

TEST_F(SceneTest, ReloadByBuildIndexMakesAFreshSceneAndTheSurvivorsAccumulate) {
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    runtime.scenes().LoadScene(runtime.scenes().ActiveScene().buildIndex());
    runtime.Frame();
    // Each build makes an AppManager, and the earlier one survives the reload, hence two. The
    // first panel went with its scene, so one panel remains.
    EXPECT_EQ(main_builds, 2);
    EXPECT_EQ(runtime.scenes().FindObjectsByName("AppManager").size(), 2u);
    EXPECT_EQ(runtime.scenes().FindObjectsByName("panel_Alert").size(), 1u);
}

TEST_F(SceneTest, UnknownScenesAreErrorsNotCrashes) {
    LogCapture log;
    AsyncOperation load = runtime.scenes().LoadSceneAsync("Nowhere");
    // An unknown name fails at once, without waiting for the end of the frame.
    EXPECT_TRUE(load.IsDone());
    EXPECT_TRUE(load.Failed());
    // Three scenes are registered, with indexes 0 to 2, so 7 is out of range. The unload after it
    // names a scene that is registered but not loaded. With the unknown name, that makes three
    // error lines.
    runtime.scenes().LoadScene(7);
    AsyncOperation unload = runtime.scenes().UnloadSceneAsync("GroundPlane");
    runtime.Frame();
    EXPECT_TRUE(unload.Failed());
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_TRUE(log.Contains("Scene 'Nowhere' couldn't be loaded"));
}

// Neither request replaces the other: GroundPlane is really loaded and then unloaded by the second
// Single load.
TEST_F(SceneTest, LoadsRequestedInOneFrameApplyInOrder) {
    runtime.scenes().LoadScene("GroundPlane");
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    EXPECT_EQ(runtime.scenes().ActiveScene().name(), "Main");
    EXPECT_EQ(scene_log, Journal({"single GroundPlane", "unload GroundPlane", "single Main"}));
}

TEST_F(SceneTest, FindObjectsOfTypeCoversEveryLoadedSceneAndInactiveObjects) {
    runtime.scenes().LoadScene("Main");
    runtime.scenes().LoadScene("Notification", LoadSceneMode::Additive);
    runtime.Frame();
    auto markers = runtime.scenes().FindObjectsOfType<Marker>();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->name(), "panel_Alert") << "inactive, first scene first";
    EXPECT_EQ(markers[1]->name(), "list");
    // Main contributes just its panel, because the manager and its child have moved to the
    // surviving scene, which is listed after the loaded ones.
    EXPECT_EQ(Names(runtime.scenes().AllObjects()),
              Journal({"panel_Alert", "list", "AppManager", "child"}))
        << "the DontDestroyOnLoad scene comes last";
}

TEST_F(SceneTest, AsyncLoadIsAwaitableFromARoutine) {
    struct Loader : Component {
        bool loaded = false;
        Routine Load() {
            // The operation is still pending here, so the routine suspends. The load is additive
            // to keep the loader's own scene, and with it this routine, alive.
            co_await runtime().scenes().LoadSceneAsync("GroundPlane", LoadSceneMode::Additive);
            loaded = runtime().scenes().IsLoaded("GroundPlane");
        }
    };
    Loader& loader =
        runtime.scenes().CreateScene("Boot").CreateGameObject("loader").AddComponent<Loader>();
    loader.StartCoroutine(loader.Load());
    runtime.Frame();
    // The first frame applies the load at its end, after its routines have run. The routine
    // notices in the second frame.
    EXPECT_FALSE(loader.loaded);
    runtime.Frame();
    EXPECT_TRUE(loader.loaded);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

// A controller whose Awake uses a reference the builder sets after adding it.
struct WiredAtAwake : Component {
    Ref<GameObject> panel;
    std::string seen;
    // Copies the name while awake, which records whether the reference was set by then. With an
    // unset `panel` the arrow throws.
    void Awake() override { seen = panel->name(); }
};

TEST(SceneBuild, AwakeWaitsUntilTheBuilderHasWiredTheScene) {
    LogCapture log;
    Runtime runtime;
    // Filled in by the builder, which runs inside Frame below. The pointer stays good afterwards
    // because Main is not unloaded in this test.
    WiredAtAwake* controller = nullptr;
    runtime.scenes().Register("Main", [&](Scene& scene) {
        controller = &scene.CreateGameObject("AppManager").AddComponent<WiredAtAwake>();
        EXPECT_EQ(controller->seen, "");  // not awake yet
        // Set after AddComponent has returned. An Awake run inside that call would have found the
        // reference unset and thrown.
        controller->panel = scene.CreateGameObject("panel_Alert");
    });
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    // Stops the test before the pointer is used, in case the builder was not run.
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->seen, "panel_Alert");
    EXPECT_FALSE(log.Contains("Exception"));

    // Outside a build, Awake runs inside AddComponent as before.
    Scene& loose = runtime.scenes().CreateScene("Loose");
    GameObject& holder = loose.CreateGameObject("holder");
    // The log was clean up to here, so the error counted below comes from the next AddComponent.
    EXPECT_TRUE(log.Lines().empty());
    holder.AddComponent<WiredAtAwake>();  // panel never wired: Awake throws, one error line
    EXPECT_EQ(log.Count("MissingReference"), 1);
}

}  // namespace
}  // namespace engine::testing

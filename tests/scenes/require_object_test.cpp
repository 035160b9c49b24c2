// Scene wiring needs the objects other parts build: a missing one stops the builder with one
// error line naming it, and the scene keeps what was built.

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "scenes/part_widgets.h"

namespace {

TEST(RequireObject, AMissingObjectStopsTheBuilderNamingIt) {
    engine::LogCapture log;
    engine::Runtime runtime;
    runtime.scenes().Register("Main", [](engine::Scene& scene) {
        scenes::Child(scene, nullptr, "Canvas");
        scenes::RequireObject(scene, "Canvas");
        scenes::RequireObject(scene, "panel_Alert");
        scenes::Child(scene, nullptr, "never built");
    });
    runtime.scenes().LoadScene("Main");
    runtime.Frame();
    EXPECT_EQ(log.Count("Exception in scene builder 'Main': the scene 'Main' has no object "
                        "'panel_Alert'"),
              1);
    engine::Scene* main = runtime.scenes().GetSceneByName("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main->Find("Canvas"), nullptr);
    EXPECT_EQ(main->Find("never built"), nullptr);
}

}  // namespace

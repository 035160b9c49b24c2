// The theme tinting of the scanner scene and the loading spinner, as the reader sees them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene_manager.h"
#include "engine/ui/button.h"
#include "menus/loading_animation.h"
#include "menus/set_color_manager.h"
#include "tests/support/world.h"

namespace {

// "#00adef", the rebrand's primary colour, at multiplier k (alpha never scaled).
glm::vec4 Primary(float k) {
    return {0.0f, 173.0f / 255.0f * k, 239.0f / 255.0f * k, 1.0f};
}

// Compares each channel with a tolerance of a few float steps, because the scaled values are
// products that may round differently; glm's == would demand exact equality.
void ExpectColor(const glm::vec4& actual, const glm::vec4& expected) {
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "[" << i << "]";
}

TEST(Theme, PrimaryButtonsTakeThePrimaryColourWithADarkerPress) {
    test_support::World world;
    world.Start();
    for (const char* name : {"AlertUpdateBtn", "NotificationBtn"}) {
        SCOPED_TRACE(name);
        const auto& colors = world.Object(name).GetComponent<engine::ui::Button>()->colors;
        ExpectColor(colors.normalColor, Primary(1.0f));
        ExpectColor(colors.highlightedColor, Primary(1.3f));  // blue above 1, not clamped
        ExpectColor(colors.pressedColor, Primary(0.7f));
        // The theme sets three of the button states and must leave the disabled one at the
        // engine's default.
        EXPECT_EQ(colors.disabledColor, engine::ui::ColorBlock{}.disabledColor);
    }
}

// Every reference of a theme is optional: the ones set are tinted, the unset ones skipped with
// no error line, and a button the theme does not name keeps its own colours.
TEST(Theme, AThemeTintsTheButtonsItNamesAndSkipsItsUnsetReferencesQuietly) {
    test_support::World world;
    world.Start();
    world.log.Clear();
    auto& scene = world.runtime().scenes().ActiveScene();
    auto& play = scene.CreateGameObject("ThemePlay").AddComponent<engine::ui::Button>();
    auto& other = scene.CreateGameObject("ThemeOther").AddComponent<engine::ui::Button>();
    world.runtime().BeginSceneBuild();  // the reference is set before the theme wakes
    auto& theme = scene.CreateGameObject("PartTheme").AddComponent<SetColorManager>();
    theme.PlayBtn = play;
    world.runtime().EndSceneBuild();
    ExpectColor(play.colors.normalColor, Primary(1.0f));
    ExpectColor(play.colors.pressedColor, Primary(0.7f));
    EXPECT_EQ(other.colors.normalColor, engine::ui::ColorBlock{}.normalColor);
    EXPECT_TRUE(world.log.Lines().empty());
}

TEST(Theme, TheLoadingSpinnerTurns200DegreesASecondUnderAStillCaption) {
    test_support::World world;
    world.Start();
    const engine::Transform& indicator = world.Object("MainMenu.loadingAnimation").transform();
    const engine::Transform* spinner = nullptr;
    for (const engine::Transform* child : indicator.children()) {
        if (child->gameObject().GetComponent<LoadingAnimation>())
            spinner = child;
    }
    ASSERT_NE(spinner, nullptr);
    const float before = spinner->localEulerAngles().z;
    world.Advance(0.5);
    const float turned = std::fmod(spinner->localEulerAngles().z - before + 360.0f, 360.0f);
    EXPECT_NEAR(turned, 100.0f, 0.05f);
    // The caption is read, not spun.
    const engine::Transform& caption = world.Object("MainMenu.loadingText").transform();
    EXPECT_GT(std::abs(glm::dot(caption.rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))), 0.9999f);
}

}  // namespace

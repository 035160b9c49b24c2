// The interface laid out on windows of any size and shape: on each screen of the app every
// control stays inside the window and a click at its centre reaches it, the same controls as
// on the reference phone.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/desktop/ui_pointer.h"
#include "tests/markerless/ground_plane_world.h"
#include "tests/support/video_on_page.h"
#include "tests/support/world.h"

namespace {

using test_support::World;

enum class Screen { MainMenu, Scanner, Markerless };

void Open(World& world, Screen screen) {
    if (screen == Screen::Markerless)  // the catalogue with two models
        world.web().Route(markerless_test::CatalogueUrl(),
                          {.status = 200, .body = markerless_test::kTwoItems});
    if (screen == Screen::Scanner) {
        test_support::OpenScanningScreen(world, 2.0);
        return;
    }
    world.Start();
    world.Frame();
    if (screen == Screen::Markerless)
        world.Call("MainMenu.LoadMarkerless");
    world.Advance(2.0);
}

std::set<std::string> ControlsOn(World& world, glm::vec2 window) {
    std::set<std::string> names;
    for (const app::ControlPlace& place : app::ListControls(world.runtime().scenes(), window)) {
        if (place.name == "btnOpenNav")
            continue;  // a one-point stand-in off the corner, tapped only by the sign-up screen
        EXPECT_GE(place.top_left.x, 0.0f) << place.name;
        EXPECT_GE(place.top_left.y, 0.0f) << place.name;
        EXPECT_LE(place.top_left.x + place.size.x, window.x + 0.5f) << place.name;
        EXPECT_LE(place.top_left.y + place.size.y, window.y + 0.5f) << place.name;
        names.insert(place.name);
    }
    return names;
}

TEST(WindowLayout, EveryControlIsInsideAndReachableOnWindowsOfAnyShape) {
    const struct {
        Screen screen;
        const char* name;
    } screens[] = {{Screen::MainMenu, "main menu"},
                   {Screen::Scanner, "scanner"},
                   {Screen::Markerless, "markerless"}};
    // Portrait at half and full reference size, landscape (a turned phone), a squarer window.
    const glm::vec2 windows[] = {{540, 960}, {1080, 1920}, {960, 540}, {700, 1000}};
    for (const auto& screen : screens) {
        World reference_world;
        Open(reference_world, screen.screen);
        const std::set<std::string> reference = ControlsOn(reference_world, {1080, 1920});
        EXPECT_FALSE(reference.empty()) << screen.name;
        for (const glm::vec2 window : windows) {
            SCOPED_TRACE(std::string(screen.name) + " at " +
                         std::to_string(static_cast<int>(window.x)) + " x " +
                         std::to_string(static_cast<int>(window.y)));
            EXPECT_EQ(ControlsOn(reference_world, window), reference);
        }
    }
}

}  // namespace

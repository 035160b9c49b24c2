// A window draws only when its picture would change: the same frame again is skipped (the
// target keeps what it shows); anything that changes a pixel draws.
#include <gtest/gtest.h>

#include "app/scenario/scripted_screen.h"
#include "engine/game_object.h"
#include "render/gl_resources.h"
#include "render/headless_gl.h"
#include "render/scene_renderer.h"
#include "tests/support/world.h"

namespace render_test {
namespace {

TEST(Redraw, TheSameFrameIsSkippedAndEveryChangeIsDrawn) {
    test_support::World world;
    world.Start();  // no menu reply: "Loading main menu..." and its turning spinner
    world.Advance(1.0);
    render::HeadlessGl gl;
    const glm::ivec2 size(90, 160);
    render::OffscreenTarget target(size.x, size.y);
    render::OffscreenTarget wider(size.y, size.x);
    render::SceneRenderer renderer;
    app::ScriptedScreen screen(*world.app, size);
    render::SceneInputs inputs = screen.Inputs();
    const auto& scenes = world.runtime().scenes();

    target.Bind();
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs)) << "the first frame is drawn";
    const render::RgbaImage menu = target.Read();
    EXPECT_FALSE(renderer.DrawIfChanged(scenes, size, inputs)) << "nothing moved: not drawn";
    EXPECT_EQ(target.Read().pixels, menu.pixels) << "a skipped frame leaves the picture alone";
    world.Advance(0.1);
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs)) << "the spinner turned";
    EXPECT_NE(target.Read().pixels, menu.pixels);
    const render::RgbaImage turned = target.Read();

    // An object hidden: drawn, then still again.
    engine::GameObject& menu_object = world.Object("AppManager.MainMenuObject");
    menu_object.SetActive(false);
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs));
    EXPECT_NE(target.Read().pixels, turned.pixels);
    EXPECT_FALSE(renderer.DrawIfChanged(scenes, size, inputs));
    menu_object.SetActive(true);
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs));
    EXPECT_EQ(target.Read().pixels, turned.pixels);

    // A new camera picture with the same draws is a new frame.
    render::RgbaImage camera(32, 24, {200, 10, 10, 255});
    std::uint64_t serial = 1;
    inputs.camera = [&] { return render::CameraPicture{&camera, serial}; };
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs));
    EXPECT_FALSE(renderer.DrawIfChanged(scenes, size, inputs));
    ++serial;
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, size, inputs));

    // Another size is another frame; Draw always draws.
    wider.Bind();
    EXPECT_TRUE(renderer.DrawIfChanged(scenes, {size.y, size.x}, inputs));
    EXPECT_FALSE(renderer.DrawIfChanged(scenes, {size.y, size.x}, inputs));
    renderer.Draw(scenes, {size.y, size.x}, inputs);
    EXPECT_GT(renderer.LastFrame().draw_calls, 0);
}

}  // namespace
}  // namespace render_test

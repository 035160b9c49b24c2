// The interface layer: panels fill their rects, texts draw glyphs inside theirs, hidden
// objects vanish from the next picture, and textures follow the objects that use them.
#include <gtest/gtest.h>

#include "engine/runtime.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

// 1080 x 1920 reference pixels on a 108 x 192 picture: one picture pixel is ten units.
constexpr int kWidth = 108;
// The height follows the same scale of ten units to a pixel, so the centre of the canvas falls on
// picture pixel (54, 96).
constexpr int kHeight = 192;
constexpr glm::u8vec4 kBack{10, 10, 10, 255};
constexpr glm::u8vec4 kPanel{200, 40, 40, 255};

// Each test gets a fresh world with one canvas, one named sprite and a flat camera picture behind
// the interface. Member order matters: the constructor takes scene from runtime, so runtime must
// be declared before it.
class Interface : public ::testing::Test {
  protected:
    Interface() : scene(runtime.scenes().CreateScene("Test")) {
        canvas = &scene.CreateGameObject("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        sprites.Add("photo", render::RgbaImage(8, 8, {20, 200, 20, 255}));
    }
    // Anchors and pivot all sit at the middle, so position is the offset of the panel's centre
    // from the canvas centre, in reference units.
    engine::GameObject& PanelAt(glm::vec2 position, glm::vec2 size) {
        engine::GameObject& panel = scene.CreateGameObject("panel", &canvas->transform());
        panel.AddComponent<engine::ui::RectTransform>().Place({0.5f, 0.5f}, {0.5f, 0.5f},
                                                              {0.5f, 0.5f}, size, position);
        panel.AddComponent<engine::ui::Image>().color = glm::vec4(glm::vec3(kPanel) / 255.0f, 1);
        return panel;
    }
    // Renders the scenes as they stand without running a frame, so a change made just before the
    // call has to show in this picture.
    render::RgbaImage Draw() {
        render::SceneInputs inputs;
        inputs.sprites = [this](std::string_view name) { return sprites.Find(name); };
        // The serial goes with the picture and stays at 1. The upload test counts on an unchanged
        // serial meaning that the camera picture is not sent again.
        inputs.camera = [this] { return render::CameraPicture{&back, back_serial, std::nullopt}; };
        return screen.Render(runtime.scenes(), inputs);
    }
    // These are the numbers of the latest Draw, so read them before drawing again.
    const render::FrameStats& Stats() { return screen.LastFrame(); }

    engine::Runtime runtime;
    engine::Scene& scene;
    engine::GameObject* canvas = nullptr;
    render::SpriteLibrary sprites;
    render::RgbaImage back{4, 4, kBack};
    std::uint64_t back_serial = 1;
    render::OffscreenRenderer screen{kWidth, kHeight};
};

TEST_F(Interface, PanelColourFillsItsRectAndNothingElse) {
    struct Case {
        const char* what;
        glm::vec2 anchor_min, anchor_max, pivot, size, position;
        float z_degrees;
        glm::ivec2 low, high;  // expected rect in picture pixels from the top-left
    };
    // Positions count upwards in y while picture rows count downwards. Centred: 400 x 300 units
    // are 40 x 30 pixels around (54, 96), so x runs from 34 to 74 and y from 81 to 111. Top-left:
    // a y of -100 moves ten pixels down. Bottom bar: anchors from 0 to 1 with size 0 give the full
    // width. Turned: 40 x 20 pixels become 20 x 40.
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {400, 300},
         {0, 0},
         0,
         {34, 81},
         {74, 111}},
        {"top-left pivot", {0, 1}, {0, 1}, {0, 1}, {200, 100}, {100, -100}, 0, {10, 10}, {30, 20}},
        {"stretched bottom bar",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 200},
         {0, 0},
         0,
         {0, 172},
         {108, 192}},
        {"turned a quarter",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {400, 200},
         {0, 0},
         90,
         {44, 76},
         {64, 116}},
    };
    // The panels of earlier cases stay in the scene but inactive, so the outside count also proves
    // that they no longer draw.
    for (const Case& c : cases) {
        engine::GameObject& panel = PanelAt({0, 0}, {0, 0});
        panel.GetComponent<engine::ui::RectTransform>()->Place(c.anchor_min, c.anchor_max, c.pivot,
                                                               c.size, c.position);
        panel.transform().SetLocalEulerAngles({0, 0, c.z_degrees});
        runtime.Frame();
        const render::RgbaImage picture = Draw();
        // The region is drawn in by one pixel on each side, so blended edge pixels cannot lower
        // the share.
        EXPECT_GT(ShareNear(picture, c.low + 1, c.high - 1, kPanel, 8), 0.99) << c.what;
        int outside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Here the rect is widened by one pixel instead. Between the two checks a narrow
                // band along the edge is left unjudged, which allows for rounding and edge
                // blending.
                const bool near_rect =
                    x >= c.low.x - 1 && x < c.high.x + 1 && y >= c.low.y - 1 && y < c.high.y + 1;
                if (!near_rect && !Near(picture.At(x, y), kBack, 8))
                    ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << c.what;
        panel.SetActive(false);  // an inactive object is gone from the next picture
        EXPECT_EQ(ShareNear(Draw(), {0, 0}, {kWidth, kHeight}, kPanel, 8), 0.0) << c.what;
    }
}

TEST_F(Interface, CanvasGroupAlphaAndFillAmountShowInThePicture) {
    engine::GameObject& panel = PanelAt({0, 0}, {800, 400});
    panel.AddComponent<engine::ui::CanvasGroup>().alpha = 0.5f;
    // Half of the panel over the back gives (200 + 10) / 2 = 105 for red and (40 + 10) / 2 = 25
    // for green and blue.
    const glm::u8vec4 blended = Draw().At(54, 96);
    EXPECT_TRUE(Near(blended, {105, 25, 25, 255}, 6));

    // Full opacity again, so the fill check can compare with the plain panel colour.
    panel.GetComponent<engine::ui::CanvasGroup>()->alpha = 1.0f;
    auto& image = *panel.GetComponent<engine::ui::Image>();
    image.type = engine::ui::ImageType::Filled;
    image.fillAmount = 0.25f;  // the left quarter of 80 pixels shows
    // The panel spans x 14 to 94, and a quarter of it ends at 34. The first region stops just
    // short of that cut; the second starts two pixels after it and runs past the panel's right
    // edge.
    const render::RgbaImage picture = Draw();
    EXPECT_GT(ShareNear(picture, {15, 80}, {33, 112}, kPanel, 8), 0.99);
    EXPECT_EQ(ShareNear(picture, {36, 76}, {95, 116}, kPanel, 8), 0.0);
}

TEST_F(Interface, TextDrawsGlyphPixelsInsideItsRectOnly) {
    engine::GameObject& label = scene.CreateGameObject("label", &canvas->transform());
    label.AddComponent<engine::ui::RectTransform>().Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                                                          {800, 300}, {0, 0});
    auto& text = label.AddComponent<engine::ui::Text>();
    text.color = {1, 1, 1, 1};
    text.fontSize = 120;
    // The caption is too long for the box on purpose: without clipping, its later lines would
    // light pixels below the rect.
    text.SetText("Hello, reader! A long caption that wraps and runs out of its box");
    const render::RgbaImage picture = Draw();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A pixel counts as lit once a channel differs from the back's 10 by more than 30, so
            // very faint glyph edges are not counted.
            const bool lit = !Near(picture.At(x, y), kBack, 30);
            const bool in_rect = x >= 14 && x < 94 && y >= 81 && y < 111;
            (in_rect ? inside : outside) += lit ? 1 : 0;
        }
    }
    // The box holds 80 x 30 = 2400 pixels. More than 80 lit ones show that glyphs were drawn
    // without tying the test to the exact shapes of a font.
    EXPECT_GT(inside, 80);
    EXPECT_EQ(outside, 0);
}

TEST_F(Interface, PicturesAreUploadedOnceAndFreedWithTheirObject) {
    engine::GameObject& panel = PanelAt({0, 0}, {400, 400});
    auto& image = *panel.GetComponent<engine::ui::Image>();
    image.sprite = "photo";
    // A white tint leaves the sprite's own colours unchanged; PanelAt had set the panel colour.
    image.color = {1, 1, 1, 1};
    EXPECT_TRUE(Near(Draw().At(54, 96), {20, 200, 20, 255}, 8));
    EXPECT_EQ(Stats().picture_uploads, 2);  // the camera picture and the sprite
    const int alive = Stats().textures_alive;
    // Same sprite and same camera serial, so this second picture must reuse both textures.
    Draw();
    EXPECT_EQ(Stats().picture_uploads, 0);
    engine::Destroy(panel);
    // A frame runs between the destruction and the next picture, which must then hold one texture
    // fewer: the sprite's goes, the camera's stays.
    runtime.Frame();
    Draw();
    EXPECT_EQ(Stats().textures_alive, alive - 1);
}

}  // namespace
}  // namespace render_test

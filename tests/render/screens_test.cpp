// Whole screens as the app builds them, read back as pixels: the markerless catalogue lays its
// cards out in the grid's two columns, row by row.
#include <gtest/gtest.h>

#include "render/offscreen_renderer.h"
#include "tests/markerless/ground_plane_world.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

// 1080 x 1920 reference pixels on a 216 x 384 picture: one picture pixel is five units.
constexpr int kWidth = 216;
constexpr int kHeight = 384;
constexpr glm::u8vec4 kCard{255, 255, 255, 255};
constexpr glm::u8vec4 kCatalogue{245, 247, 252, 255};

TEST(Screens, TheCatalogueShowsItsCardsInTwoColumnsRowByRow) {
    markerless_test::GroundPlaneWorld scene(R"({"list":{"markerless":[
        {"title":"Solar system","assetbundle":"Solar System-2","thumbnail":"https://img.example/s.png","scale":0.5},
        {"title":"Robot","assetbundle":"Robot","thumbnail":"https://img.example/r.png","scale":1},
        {"title":"Globe","assetbundle":"Globe","thumbnail":"https://img.example/g.png","scale":1}]}})");
    render::OffscreenRenderer screen{kWidth, kHeight};
    const render::RgbaImage picture = screen.Render(scene.world.runtime().scenes(), {});
    // Cells of 490 x 361.5 units from 30 below the panel's top (1800), the two columns centred
    // across the 1080 wide panel. A point in each card's left margin, half-way down its row:
    const auto margin_of = [](int column, int row) {
        const float x = 50.0f + 490.0f * static_cast<float>(column) + 24.0f;
        const float y_from_top = 1920.0f - 1770.0f + 361.5f * (static_cast<float>(row) + 0.5f);
        return glm::ivec2(static_cast<int>(x / 5.0f), static_cast<int>(y_from_top / 5.0f));
    };
    for (const glm::ivec2 card : {margin_of(0, 0), margin_of(1, 0), margin_of(0, 1)}) {
        EXPECT_TRUE(Near(picture.At(card.x, card.y), kCard, 3))
            << "no card at " << card.x << ", " << card.y;
    }
    const glm::ivec2 free = margin_of(1, 1);  // three items: the second row's right is empty
    EXPECT_TRUE(Near(picture.At(free.x, free.y), kCatalogue, 3));
    // Between the columns and below the rows the panel shows.
    EXPECT_TRUE(Near(picture.At(kWidth / 2, margin_of(0, 0).y), kCatalogue, 3));
    EXPECT_TRUE(Near(picture.At(margin_of(0, 2).x, margin_of(0, 2).y), kCatalogue, 3));
}

}  // namespace
}  // namespace render_test

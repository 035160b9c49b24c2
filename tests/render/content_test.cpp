// Content drawn in the camera view: the video on a tracked page, the chroma key, screen mode
// in landscape and the cone surface — read back as pixels, with tolerances.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/scenario/scripted_screen.h"
#include "engine/mesh_filter.h"
#include "engine/renderer.h"
#include "engine/ui/canvas.h"
#include "render/pictures.h"
#include "tests/render/render_fixture.h"
#include "tests/video/video_fixture.h"
#include "video/create_cone.h"

namespace render_test {
namespace {

constexpr int kWidth = 216;
constexpr int kHeight = 384;
constexpr glm::u8vec4 kBackground{40, 90, 60, 255};

class Content : public video_test::VideoWorld {
  protected:
    void SetUp() override {
        VideoWorld::SetUp();
        // The interface has tests of its own; here only the camera view counts.
        world.Object("Canvas").GetComponent<engine::ui::Canvas>()->enabled = false;
        camera_picture = render::RgbaImage(kWidth, kHeight, kBackground);
        frame = render::VideoTestPattern(160, 90);
    }

    render::SceneInputs Inputs() {
        render::SceneInputs inputs;
        inputs.camera = [this] {
            return render::CameraPicture{&camera_picture, serial, std::nullopt};
        };
        inputs.video = [this] {
            return render::VideoFrame{player().RenderTarget(), &frame, serial};
        };
        inputs.anchors = [this](const engine::GameObject& object) {
            if (&object == page)
                return render::AnchorPose{page_state, app::ScriptedScreen::PagePose()};
            if (object.name() == "can")
                return render::AnchorPose{render::AnchorState::Posed,
                                          app::ScriptedScreen::CylinderPose()};
            return render::AnchorPose{};
        };
        return inputs;
    }
    render::RgbaImage Draw() { return screen.Render(world.runtime().scenes(), Inputs()); }

    // Where a point of the page (its own frame) lands on the screen: the camera's pinhole with
    // the main camera's 60 degrees across the screen's long side.
    static glm::vec2 OnScreen(glm::vec3 on_page) {
        const glm::vec4 p = app::ScriptedScreen::PagePose() * glm::vec4(on_page, 1.0f);
        const float focal = kHeight * 0.5f / std::tan(glm::radians(30.0f));
        return {kWidth * 0.5f + focal * p.x / p.z, kHeight * 0.5f - focal * p.y / p.z};
    }

    render::OffscreenRenderer screen{kWidth, kHeight};
    render::RgbaImage camera_picture;
    render::RgbaImage frame;
    std::uint64_t serial = 1;
    render::AnchorState page_state = render::AnchorState::Posed;
};

TEST_F(Content, VideoShowsInsideThePagesProjectedQuadOnly) {
    video().SetMarkerInfo(Record());
    world.Advance(1.0);
    const render::RgbaImage picture = Draw();
    // The 16:9 video lies flat on the page, one page unit wide.
    const glm::vec2 far_left = OnScreen({-0.5f, 0, 0.28125f});
    const glm::vec2 near_right = OnScreen({0.5f, 0, -0.28125f});
    const glm::ivec2 low(std::ceil(far_left.x) + 3, std::ceil(far_left.y) + 3);
    const glm::ivec2 high(std::floor(near_right.x) - 3, std::floor(near_right.y) - 3);
    ASSERT_LT(low.x, high.x);
    ASSERT_LT(low.y, high.y);
    EXPECT_GT(ShareNear(picture, low, high, render::kVideoTestColour, 40), 0.7);
    // Outside: above the far edge, below the near edge, left and right of the page.
    const int above = static_cast<int>(far_left.y) - 4;
    const int below = static_cast<int>(near_right.y) + 4;
    EXPECT_EQ(ShareNear(picture, {0, 0}, {kWidth, above}, render::kVideoTestColour, 40), 0.0);
    EXPECT_EQ(ShareNear(picture, {0, below}, {kWidth, kHeight}, render::kVideoTestColour, 40), 0.0);
    EXPECT_EQ(ShareNear(picture, {0, 0},
                        {static_cast<int>(OnScreen({-0.5f, 0, -0.28125f}).x) - 4, kHeight},
                        render::kVideoTestColour, 40),
              0.0);

    page_state = render::AnchorState::Lost;  // the page is out of view: its content goes too
    EXPECT_EQ(ShareNear(Draw(), {0, 0}, {kWidth, kHeight}, render::kVideoTestColour, 40), 0.0);
}

// The whole frame covers the whole panel the scene gives the video, bent as the record asks:
// its centre and its four corners (a little inside) show the video's colour, for the first
// frame and for a frame of another size than the texture held before.
TEST_F(Content, TheWholeFrameCoversThePanelBentOrFlat) {
    for (const int curve : {0, 10}) {
        SCOPED_TRACE("curve " + std::to_string(curve));
        auto info = Record();
        info->videoData.curve_val = curve;
        video().SetMarkerInfo(info);
        world.Advance(1.0);
        for (const glm::ivec2 size :
             {glm::ivec2(160, 90), glm::ivec2(320, 180), glm::ivec2(48, 27)}) {
            SCOPED_TRACE("frame " + std::to_string(size.x) + "x" + std::to_string(size.y));
            frame = render::RgbaImage(size.x, size.y, render::kVideoTestColour);
            ++serial;
            const render::RgbaImage picture = Draw();
            for (const glm::vec3 on_page :
                 {glm::vec3(0, 0, 0), glm::vec3(-0.45f, 0, 0.24f), glm::vec3(0.45f, 0, 0.24f),
                  glm::vec3(0.45f, 0, -0.24f), glm::vec3(-0.45f, 0, -0.24f)}) {
                const glm::vec2 at = OnScreen(on_page);
                EXPECT_TRUE(Near(picture.At(int(at.x), int(at.y)), render::kVideoTestColour, 40))
                    << "page point " << on_page.x << ", " << on_page.z << " at " << at.x << ", "
                    << at.y;
            }
        }
        video().BtnUnload();
        world.Advance(0.5);
    }
}

// In scripted pictures the desk's page lies where the scripted tracker sees the page, so the
// video sits on the printed page: paper (or its picture) around the video, the desk beyond
// the page's edges.
TEST_F(Content, TheScriptedDeskPrintsThePageWhereItsContentIs) {
    camera_picture =
        render::DeskPicture(kWidth, kHeight, app::ScriptedScreen::PageOnScreen({kWidth, kHeight}));
    video().SetMarkerInfo(Record());
    world.Advance(1.0);
    const render::RgbaImage picture = Draw();
    const auto colour_at = [&](glm::vec3 on_page) {
        const glm::vec2 at = OnScreen(on_page);
        return picture.At(int(at.x), int(at.y));
    };
    const auto desk = [](glm::u8vec4 c) { return c.r - c.b > 30; };  // wood, or the page's shadow
    EXPECT_TRUE(Near(colour_at({0.03f, 0, 0.02f}), render::kVideoTestColour, 40));  // off the grid
    for (const glm::vec3 paper : {glm::vec3(0, 0, 0.5f), glm::vec3(0, 0, -0.5f),
                                  glm::vec3(-0.4f, 0, 0.6f), glm::vec3(0.4f, 0, -0.6f)}) {
        const glm::u8vec4 c = colour_at(paper);
        EXPECT_FALSE(desk(c) || Near(c, render::kVideoTestColour, 40))
            << "page point " << paper.x << ", " << paper.z;
    }
    for (const glm::vec3 beyond : {glm::vec3(0, 0, 0.8f), glm::vec3(0, 0, -0.8f),
                                   glm::vec3(-0.6f, 0, 0), glm::vec3(0.6f, 0, 0.5f)}) {
        EXPECT_TRUE(desk(colour_at(beyond)))
            << "beyond the page at " << beyond.x << ", " << beyond.z;
    }
}

TEST_F(Content, ChromaKeyLetsTheCameraShowThroughTheKeyColour) {
    // Green with a red middle: the green goes, the red stays.
    frame = render::RgbaImage(160, 90, {0, 255, 0, 255});
    for (int y = 30; y < 60; ++y)
        for (int x = 60; x < 100; ++x)
            frame.Set(x, y, {220, 30, 30, 255});
    auto info = Record();
    info->videoData.green_screen = true;
    video().SetMarkerInfo(info);
    world.Advance(1.0);
    const render::RgbaImage picture = Draw();
    const glm::vec2 centre = OnScreen({0, 0, 0});
    const glm::vec2 green_part = OnScreen({-0.38f, 0, 0});
    EXPECT_TRUE(Near(picture.At(int(centre.x), int(centre.y)), {220, 30, 30, 255}, 30));
    EXPECT_TRUE(Near(picture.At(int(green_part.x), int(green_part.y)), kBackground, 12));
    EXPECT_EQ(ShareNear(picture, {0, 0}, {kWidth, kHeight}, {0, 255, 0, 255}, 60), 0.0);
}

TEST_F(Content, LandscapeScreenModeFillsTheScreenWithTheVideo) {
    world.device().device.orientation = platform::DeviceOrientation::LandscapeLeft;
    auto info = Record();
    info->videoData.video_mapping_set = false;  // shown on the screen, not on the page
    video().SetMarkerInfo(info);
    world.Advance(2.0);  // the turn into landscape has run
    const render::RgbaImage picture = Draw();
    // The app keeps the screen portrait: the video turns to run along the screen's height, as
    // the reader holding the phone sideways sees it, and covers most of the screen.
    EXPECT_GT(ShareNear(picture, {0, 0}, {kWidth, kHeight}, render::kVideoTestColour, 40), 0.5);
    glm::ivec2 low(kWidth, kHeight);
    glm::ivec2 high(0, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Near(picture.At(x, y), render::kVideoTestColour, 40)) {
                low = glm::min(low, glm::ivec2(x, y));
                high = glm::max(high, glm::ivec2(x, y));
            }
        }
    }
    const glm::vec2 extent(high - low);
    EXPECT_GT(extent.y, extent.x * 1.5f);  // 16:9 turned on its side
    EXPECT_GT(extent.x, kWidth * 0.7f);
}

TEST_F(Content, ConeSurfaceIsWiderAtItsWideEnd) {
    engine::GameObject& can = world.runtime().scenes().ActiveScene().CreateGameObject("can");
    cylinder().OnTrakingFound(can, 1.0f, 0.4f, 0.8f);  // side length, top and bottom diameters
    engine::GameObject& surface = world.Object("CylinderVideoPlayManager._videoScreen");
    surface.GetComponent<engine::Renderer>()->enabled = true;
    frame = render::RgbaImage(64, 64, render::kVideoTestColour);
    const render::RgbaImage picture = Draw();
    // Width of the surface on each row, from the top of the picture.
    std::vector<int> widths;
    for (int y = 0; y < kHeight; ++y) {
        int count = 0;
        for (int x = 0; x < kWidth; ++x)
            count += Near(picture.At(x, y), render::kVideoTestColour, 40) ? 1 : 0;
        if (count > 0)
            widths.push_back(count);
    }
    ASSERT_GT(widths.size(), 40u);
    const int top = widths[widths.size() / 10];
    const int bottom = widths[widths.size() * 9 / 10];
    // The wide end is twice the narrow one; the perspective keeps the ratio near 2.
    EXPECT_GT(static_cast<float>(std::max(top, bottom)) / static_cast<float>(std::min(top, bottom)),
              1.5f);
    EXPECT_LT(static_cast<float>(std::max(top, bottom)) / static_cast<float>(std::min(top, bottom)),
              2.6f);
    // Rows change width steadily: a cone, not a box.
    const int middle = widths[widths.size() / 2];
    EXPECT_GT(middle, std::min(top, bottom));
    EXPECT_LT(middle, std::max(top, bottom));
}

}  // namespace
}  // namespace render_test

// What a run's pictures show: with videos decoded by FFmpeg, the decoded picture, whole, on the
// whole video plane of the page (a clip of four colour bars, each bar in its quarter).

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/scenario/scripted_screen.h"
#include "render/offscreen_renderer.h"
#include "render/video_encoder.h"
#include "tests/support/video_on_page.h"
#include "tests/support/world.h"

namespace {

namespace fs = std::filesystem;

// Every device simulated but the video player, which decodes for real.
class DecodedVideos final : public app::DeviceProfile {
  public:
    void Choose(app::AppWorld& world, platform::DeviceChoice& choice) override {
        world.ChooseRealVideoPlayer(choice);
    }
};

constexpr std::array<glm::u8vec4, 4> kBars = {
    glm::u8vec4{230, 20, 20, 255}, glm::u8vec4{20, 210, 20, 255}, glm::u8vec4{20, 20, 230, 255},
    glm::u8vec4{240, 220, 20, 255}};

// 320 x 180 (16:9, as its record says), the four bars left to right, one second at 15 fps.
fs::path MakeBarsClip(const fs::path& dir) {
    const fs::path clip = dir / "bars.mp4";
    render::RgbaImage bars(320, 180);
    for (int y = 0; y < bars.height; ++y)
        for (int x = 0; x < bars.width; ++x)
            bars.Set(x, y, kBars[static_cast<std::size_t>(x / 80)]);
    render::VideoEncoder film(clip, bars.width, bars.height, 15);
    for (int i = 0; i < 15; ++i)
        film.Add(bars);
    film.Finish();
    return clip;
}

bool Near(glm::u8vec4 a, glm::u8vec4 b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int{a[c]} - int{b[c]}) > 45)
            return false;
    return true;
}

TEST(RunPictures, ADecodedClipFillsTheVideoPlaneBarByBar) {
    test_support::World world;
    const fs::path clip = MakeBarsClip(world.data.Path());
    platform::Settings settings = world.app->settings;
    world.app.reset();  // one world at a time: the app's statics are shared
    DecodedVideos profile;
    world.app = std::make_unique<app::AppWorld>(settings, profile);
    test_support::OpenScanningScreen(world);
    engine::GameObject& page = test_support::ShowVideoOnPage(world, clip.string(), 320, 180);
    world.Advance(0.5);
    ASSERT_TRUE(world.log.Contains("OnFirstFrame"));

    const glm::ivec2 size(540, 960);
    app::ScriptedScreen screen(*world.app, size);
    render::SceneInputs inputs = screen.Inputs();
    inputs.anchors = [&page](const engine::GameObject& object) {
        return &object == &page
                   ? render::AnchorPose{render::AnchorState::Posed, app::ScriptedScreen::PagePose()}
                   : render::AnchorPose{};
    };
    render::OffscreenRenderer renderer(size.x, size.y);
    renderer.Draw(world.runtime().scenes(), inputs);
    const render::RgbaImage picture = renderer.Read();

    // Along the page's middle row, the bars follow one another across the page's whole width.
    const render::PageCorners corners = app::ScriptedScreen::PageOnScreen(size);
    const int row =
        static_cast<int>((corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4);
    const float left = (corners[0].x + corners[3].x) / 2;
    const float right = (corners[1].x + corners[2].x) / 2;
    std::array<int, 4> first{-1, -1, -1, -1};
    std::array<int, 4> last{-1, -1, -1, -1};
    for (int x = 0; x < size.x; ++x) {
        for (std::size_t bar = 0; bar < kBars.size(); ++bar) {
            if (!Near(picture.At(x, row), kBars[bar]))
                continue;
            first[bar] = first[bar] < 0 ? x : first[bar];
            last[bar] = x;
        }
    }
    for (std::size_t bar = 0; bar < kBars.size(); ++bar) {
        SCOPED_TRACE("bar " + std::to_string(bar));
        ASSERT_GE(first[bar], 0) << "the bar is not on the page's middle row";
        const float quarter = (right - left) / 4;
        EXPECT_NEAR(first[bar], left + quarter * static_cast<float>(bar), 6.0f);
        EXPECT_NEAR(last[bar], left + quarter * static_cast<float>(bar + 1), 6.0f);
    }
}

}  // namespace

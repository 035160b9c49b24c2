// One frame of the scanner drawn offscreen at 1080 x 1920 on whatever GL the machine has
// (Mesa's software rasteriser on a build machine, using all cores): a new 720p camera picture
// and a new video frame every frame, the video on a tracked page, and the scanner's interface
// over it; with the camera picture left out as a second case. Counters: frames per second (wall
// time), uploads per frame (pictures: camera and video; texts drawn again). A second of frames
// is drawn before the timing starts: the first frames make the textures, compile the shaders
// and raster the texts, which a reader's app does once.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/scenario/scripted_screen.h"
#include "engine/runtime.h"
#include "render/offscreen_renderer.h"
#include "render/pictures.h"
#include "scanner/app_manager.h"
#include "tests/support/video_on_page.h"
#include "tests/support/world.h"

namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

struct ScannerWithVideo {
    ScannerWithVideo() {
        test_support::OpenScanningScreen(world);
        page = &test_support::ShowVideoOnPage(world, "https://content.test/Video/page1.mp4", 1280,
                                              720);
        world.Advance(1.0);
    }
    test_support::World world;
    engine::GameObject* page = nullptr;
};

void BM_ScannerFrame1080x1920(benchmark::State& state) {
    ScannerWithVideo scanner;
    render::OffscreenRenderer screen(kWidth, kHeight);
    const render::RgbaImage camera = render::DeskPicture(1280, 720);
    const render::RgbaImage video = render::VideoTestPattern(1280, 720);
    std::uint64_t serial = 0;
    render::SceneInputs inputs;
    inputs.camera = [&] { return render::CameraPicture{&camera, serial, std::nullopt}; };
    inputs.video = [&] {
        return render::VideoFrame{scanner.world.device().video.RenderTarget(), &video, serial};
    };
    inputs.anchors = [&](const engine::GameObject& object) {
        return &object == scanner.page
                   ? render::AnchorPose{render::AnchorState::Posed, app::ScriptedScreen::PagePose()}
                   : render::AnchorPose{};
    };
    const bool with_camera = state.range(0) != 0;
    if (!with_camera)
        inputs.camera = nullptr;  // the breakdown: everything but the camera picture
    render::SpriteLibrary sprites;
    inputs.sprites = [&](std::string_view name) { return sprites.Find(name); };
    double uploads = 0;
    double text_uploads = 0;
    for (auto _ : state) {
        ++serial;  // a new camera picture and video frame every frame
        screen.Draw(scanner.world.runtime().scenes(), inputs);
        uploads += screen.LastFrame().picture_uploads;
        text_uploads += screen.LastFrame().text_uploads;
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["picture_uploads_per_frame"] =
        benchmark::Counter(uploads, benchmark::Counter::kAvgIterations);
    state.counters["text_uploads_per_frame"] =
        benchmark::Counter(text_uploads, benchmark::Counter::kAvgIterations);
    state.counters["draw_calls"] = screen.LastFrame().draw_calls;
}
// Arg 1: the whole frame; arg 0: without the camera picture, to see what the background costs.
BENCHMARK(BM_ScannerFrame1080x1920)
    ->ArgName("camera")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

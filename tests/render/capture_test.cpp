// Pictures of a run: a PNG at every expectation and snapshot step, named after the step, and
// a film of the whole run at 30 frames per second of virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/scenario/scenario.h"
#include "app/scenario/scenario_runner.h"
#include "app/scenario/screen_capture.h"
#include "render/rgba_image.h"
#include "tests/support/world.h"

namespace render_test {
namespace {

// Video packets in a film (one per frame for these encoders' settings).
long FramesIn(const std::filesystem::path& file) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    long frames = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        ++frames;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

TEST(Capture, PicturesAtExpectAndSnapshotStepsAndAFilmOfTheRun) {
    test_support::TempDir out;
    const auto film = out.Path() / "run.mp4";
    app::RunResult result;
    std::string text;
    {
        test_support::World world;
        app::RunnerOptions options;
        options.capture.frames_dir = out.Path() / "frames";
        options.capture.frame_size = {64, 112};
        options.capture.recording = std::make_shared<render::VideoEncoder>(film, 64, 112);
        app::Transcript transcript;
        app::ScenarioRunner runner(*world.app, nullptr, transcript, options);
        result = runner.Run(app::ParseScenario(R"({"name": "Menu run", "steps": [
            {"wait": 0.5},
            {"snapshot": "Main menu!"},
            {"expect": {"active": "MainMenuObject"}},
            {"wait": 1.0}]})"));
        options.capture.recording->Finish();
        text = transcript.Render(app::TranscriptFormat::Text);
    }
    EXPECT_TRUE(result.Passed()) << text;
    EXPECT_EQ(text.find("snapshot"), std::string::npos);  // pictures leave the transcript alone
    for (const char* name :
         {"menu-run-step002-main-menu.png", "menu-run-step003-expect-active.png"}) {
        const render::RgbaImage picture = render::ReadPicture(out.Path() / "frames" / name);
        EXPECT_EQ(picture.width, 64) << name;
        EXPECT_EQ(picture.height, 112) << name;
    }
    // 1.5 s of virtual time (the start-up frame included) at 30 frames per second.
    const long frames = FramesIn(film);
    EXPECT_GE(frames, 44);
    EXPECT_LE(frames, 48);
}

TEST(Capture, FrameSizesAreCheckedAndSnapshotsNeedAName) {
    EXPECT_EQ(app::ParseFrameSize("540x960"), glm::ivec2(540, 960));
    for (const char* bad : {"540", "0x960", "540x960x", "big", "99999x10", "-5x-5"})
        EXPECT_THROW(app::ParseFrameSize(bad), std::invalid_argument) << bad;
    EXPECT_THROW(app::ParseScenario(R"({"steps": [{"snapshot": 3}]})"), app::ScenarioError);
    EXPECT_THROW(render::VideoEncoder("/tmp/odd.mp4", 65, 112), std::runtime_error);
}

}  // namespace
}  // namespace render_test

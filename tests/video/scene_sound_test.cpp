// What the reader hears in the scanner: the real video player and the desktop's audio service
// (on a recording output the test pulls as a device would) under the app's own scenes. A
// page's video is heard while it is presented, held while it is hidden, heard again when the
// page comes back, and silent once the scanner scene is left; closing the intro plays the scan
// sound delivered with the app.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/runtime.h"
#include "platform/host/host_audio.h"
#include "platform/host/host_video_player.h"
#include "platform/sim/recording_audio_output.h"
#include "tests/video/video_fixture.h"
#include "video/intro.h"
#include "video/video_play_manager.h"

namespace {

const std::filesystem::path kSource(LUMORA_SOURCE_DIR);

double Loudness(const std::vector<std::int16_t>& samples) {
    double sum = 0.0;
    for (std::int16_t sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

platform::HostVideoOptions Paced() {
    platform::HostVideoOptions options;
    options.pacing = platform::VideoPacing::WaitForDecoder;
    return options;
}

// The desktop's player and sound, made before the scanner world and gone after it: the scenes'
// teardown still stops the player.
struct DesktopSound {
    explicit DesktopSound(std::function<double()> clock)
        : real_player(std::move(clock), &audio, Paced()) {}
    platform::RecordingAudioOutput output;
    platform::HostAudio audio{output, kSource / "demo/sounds"};
    platform::HostVideoPlayer real_player;
};

class SceneSoundTest : protected DesktopSound, public video_test::VideoWorld {
  protected:
    SceneSoundTest() : DesktopSound([this] { return world.runtime().time().Now(); }) {}

    void SetUp() override {
        engine::Services& services = world.runtime().services();
        services.Provide<platform::Audio>(audio);
        services.Provide<platform::VideoPlayer>(real_player);
        services.AddPumped(real_player);
        VideoWorld::SetUp();
    }

    // The page's looping video with its tone, hidden when the page is lost.
    static MarkerInfoRef PageRecord() {
        MarkerInfoRef info = Record((kSource / "tests/data/video/colours.mp4").string());
        info->videoData.shouldVideoHideOnMarkerLost = true;
        return info;
    }

    bool Heard(double seconds) { return Loudness(output.Pull(seconds)) > 500.0; }
};

TEST_F(SceneSoundTest, PageVideoIsHeardWhileShownAndSilentOnceTheScannerIsLeft) {
    const MarkerInfoRef record = PageRecord();
    video().SetMarkerInfo(record);
    world.Advance(0.5);
    ASSERT_TRUE(world.log.Contains("OnFirstFrame......."));
    EXPECT_TRUE(Heard(0.3));

    video().OnTrackingLost();  // hidden and paused
    world.Advance(0.3);
    EXPECT_FALSE(Heard(0.3));
    video().SetMarkerInfo(record);  // found again: resumed
    world.Advance(0.3);
    EXPECT_TRUE(Heard(0.3));

    world.runtime().scenes().LoadScene("GroundPlane");
    world.Advance(0.3);
    EXPECT_EQ(real_player.Url(), "");  // the controller's end unloaded it
    EXPECT_FALSE(Heard(0.5));
}

TEST_F(SceneSoundTest, ClosingTheIntroPlaysTheScanSound) {
    Intro& intro = *world.Object("IntroObject").GetComponent<Intro>();
    intro.showIntroscreen();  // the overlay's own control closes it
    world.Advance(0.5);
    intro.hideIntroscreen();
    world.Advance(0.2);
    EXPECT_FALSE(Heard(0.1));
    world.Advance(0.2);  // the camera is on again, and the scanner says so
    EXPECT_TRUE(Heard(0.3));
    EXPECT_EQ(world.log.Count("Sound clip cannot be played"), 0);
}

}  // namespace

// The desktop's sound as a listener hears it: the real video player hands a video's tone to
// the audio service, which mixes it with the effects into a recording output; the test pulls
// the output as a device would and listens for the tone. Also SDL's own output with its
// "dummy" and "disk" drivers, and a machine with no sound at all.
//
// "colours" (tests/data/video, made by make_clips) carries a second of 440 Hz at 8000 Hz,
// "silent" the same pictures without sound.

#include "platform/host/host_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/log.h"
#include "platform/host/host_video_player.h"
#include "platform/host/sdl_audio_output.h"
#include "platform/sim/recording_audio_output.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr SoundFormat kDeviceFormat{48000, 2};

std::filesystem::path ClipPath(std::string_view name) {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/data/video" / name;
}
std::filesystem::path AppSounds() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "demo/sounds";
}

double Loudness(const std::vector<std::int16_t>& samples) {
    double sum = 0.0;
    for (std::int16_t sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The pitch of the first channel, from its rising zero crossings.
double Pitch(const std::vector<std::int16_t>& samples, SoundFormat format) {
    const auto channels = static_cast<std::size_t>(format.channels);
    int rises = 0;
    for (std::size_t i = channels; i < samples.size(); i += channels)
        rises += samples[i - channels] < 0 && samples[i] >= 0 ? 1 : 0;
    const double seconds = static_cast<double>(samples.size() / channels) / format.sample_rate;
    return rises / seconds;
}

bool Silent(const std::vector<std::int16_t>& samples) {
    return Loudness(samples) == 0.0;
}

// How much sound is in hand: pulls in small steps until the output gives silence.
double SecondsInHand(RecordingAudioOutput& output) {
    double seconds = 0.0;
    while (seconds < 5.0 && !Silent(output.Pull(0.01)))
        seconds += 0.01;
    return seconds;
}

HostVideoOptions Paced() {
    HostVideoOptions options;
    options.pacing = VideoPacing::WaitForDecoder;
    return options;
}

class VideoSoundTest : public ::testing::Test {
  protected:
    void Advance(double seconds) {
        const long frames = std::lround(seconds / kStep);
        for (long i = 0; i < frames; ++i) {
            ++frame_;
            player_.Pump();
        }
    }
    // Load and Play, then the frames until the first picture is shown.
    void StartPlaying(std::string_view clip) {
        player_.Load(ClipPath(clip).string());
        player_.Play();
        Advance(2 * kStep);
        ASSERT_NE(player_.CurrentFrame().rgba, nullptr);
    }

    engine::LogCapture log_;
    RecordingAudioOutput output_{OutputDevice::Present, kDeviceFormat};
    HostAudio audio_{output_, AppSounds()};
    long frame_ = 0;
    HostVideoPlayer player_{[this] { return static_cast<double>(frame_) * kStep; }, &audio_,
                            Paced()};
};

TEST_F(VideoSoundTest, ToneIsHeardWhilePlayingHeldByPauseAndGoneAfterStop) {
    StartPlaying("colours.mp4");
    Advance(0.3);
    const std::vector<std::int16_t> played = output_.Pull(0.3);
    EXPECT_GT(Loudness(played), 1000.0);
    EXPECT_NEAR(Pitch(played, kDeviceFormat), 440.0, 15.0);  // 8 kHz mono made 48 kHz stereo
    // The device has played as far as the picture: a little more is in hand, never much more.
    const double ahead = SecondsInHand(output_);
    EXPECT_GE(ahead, 0.08);
    EXPECT_LE(ahead, 0.3);

    player_.Pause();
    Advance(0.5);
    EXPECT_TRUE(Silent(output_.Pull(0.2)));
    player_.Play();
    Advance(0.2);
    EXPECT_GT(Loudness(output_.Pull(0.2)), 1000.0);

    player_.Stop();
    EXPECT_TRUE(Silent(output_.Pull(0.3)));
    EXPECT_EQ(log_.Count("Video cannot be played"), 0);
}

// Paused with sound in hand, the held part plays first when the video goes on, so the sound
// comes back level with the picture instead of skipping ahead.
TEST_F(VideoSoundTest, PlayAfterPauseGoesOnWithTheHeldSound) {
    StartPlaying("colours.mp4");
    Advance(0.2);
    output_.Pull(0.2);
    player_.Pause();
    EXPECT_TRUE(Silent(output_.Pull(0.05)));
    player_.Play();
    const double held = SecondsInHand(output_);
    EXPECT_GE(held, 0.08);  // the lead handed before the pause was kept
    EXPECT_LE(held, 0.3);
}

TEST_F(VideoSoundTest, MutedVideoIsSilentAndUnmutedStartsLevelWithThePicture) {
    player_.SetSound(VideoSound::Muted);
    StartPlaying("colours.mp4");
    Advance(0.3);
    EXPECT_TRUE(Silent(output_.Pull(0.3)));
    player_.SetSound(VideoSound::On);
    Advance(kStep);
    const double in_hand = SecondsInHand(output_);  // from the picture on, never what is past
    EXPECT_GE(in_hand, 0.08);
    EXPECT_LE(in_hand, 0.3);
    player_.SetSound(VideoSound::Muted);  // dropped at once
    EXPECT_TRUE(Silent(output_.Pull(0.1)));
}

TEST_F(VideoSoundTest, VideoWithoutSoundPlaysToItsEndInSilence) {
    int ended = 0;
    engine::Subscription end = player_.Ended().Add([&] { ++ended; });
    StartPlaying("silent.mp4");
    Advance(1.2);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(Silent(output_.Pull(0.5)));
    EXPECT_EQ(log_.Count("Video cannot be played"), 0);
}

TEST_F(VideoSoundTest, LoopingVideoKeepsItsToneAcrossTheStartOver) {
    player_.SetLoop(LoopMode::Loop);
    StartPlaying("colours.mp4");
    for (int round = 0; round < 8; ++round) {  // 1.6 s: past the first end
        Advance(0.2);
        EXPECT_GT(Loudness(output_.Pull(0.2)), 500.0) << "round " << round;
    }
}

// The scan sound over the video: its clip is the one delivered with the app, at the entry's
// volume, mixed in; played again it starts over.
TEST_F(VideoSoundTest, EffectPlaysAtItsVolumeOverTheVideo) {
    struct Case {
        float volume;
        double loudness;
    };
    std::vector<Case> cases = {{1.0f, 0}, {0.5f, 0}, {0.0f, 0}, {2.0f, 0}};
    for (Case& each : cases) {
        audio_.Play("StartScan", each.volume);
        each.loudness = Loudness(output_.Pull(0.46));
        EXPECT_TRUE(Silent(output_.Pull(0.1))) << "the clip is 0.45 s long";
    }
    EXPECT_GT(cases[0].loudness, 3000.0);
    EXPECT_NEAR(cases[1].loudness / cases[0].loudness, 0.5, 0.01);
    EXPECT_EQ(cases[2].loudness, 0.0);
    EXPECT_EQ(cases[3].loudness, cases[0].loudness);  // no louder than full

    audio_.Play("StartScan", 1.0f);
    output_.Pull(0.3);
    audio_.Play("StartScan", 1.0f);  // starts over: a whole clip still to come
    EXPECT_FALSE(Silent(output_.Pull(0.4)));

    StartPlaying("colours.mp4");
    Advance(0.3);
    output_.Pull(0.3);
    audio_.Play("StartScan", 1.0f);
    const double both = Loudness(output_.Pull(0.05));
    audio_.Stop();
    const double video_alone = Loudness(output_.Pull(0.05));
    EXPECT_GT(video_alone, 1000.0);
    EXPECT_GT(both, video_alone);
    EXPECT_EQ(log_.Count("Sound clip cannot be played"), 0);
}

TEST_F(VideoSoundTest, MissingClipWarnsOnceAndStaysSilent) {
    audio_.Play("NoSuchClip", 1.0f);
    audio_.Play("NoSuchClip", 1.0f);
    EXPECT_TRUE(Silent(output_.Pull(0.2)));
    EXPECT_EQ(log_.Count("Sound clip cannot be played: " +
                         (AppSounds() / "NoSuchClip.wav").string() + ": cannot open"),
              1);
}

// A video decoded far ahead of its sound being played (the intro's movie queues as it
// decodes) keeps only the newest few seconds.
TEST_F(VideoSoundTest, QueuedSoundIsBounded) {
    const std::vector<std::int16_t> second(8000, 1000);
    for (int i = 0; i < 20; ++i)
        audio_.QueueVideoSound(second, 8000, 1);
    const std::vector<std::int16_t> all = output_.Pull(kMaxQueuedVideoSeconds + 1.0);
    const auto loud = std::count_if(all.begin(), all.end(), [](std::int16_t s) { return s != 0; });
    EXPECT_NEAR(static_cast<double>(loud) / (kDeviceFormat.sample_rate * kDeviceFormat.channels),
                kMaxQueuedVideoSeconds, 0.01);
}

TEST(NoSoundDevice, EverythingIsDroppedAndNoErrorIsLogged) {
    engine::LogCapture log;
    RecordingAudioOutput absent(OutputDevice::Absent);
    HostAudio audio(absent, AppSounds());
    EXPECT_FALSE(audio.HasOutput());
    long frame = 0;
    HostVideoPlayer player([&] { return static_cast<double>(frame) * kStep; }, &audio, Paced());
    player.Load(ClipPath("colours.mp4").string());
    player.Play();
    for (; frame < 40; ++frame)
        player.Pump();
    EXPECT_GT(player.Position(), 0.5);  // the video plays on as it would with sound
    audio.Play("StartScan", 1.0f);
    player.Pause();
    player.Play();
    player.Unload();
    for (const engine::LogLine& line : log.Lines())
        EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
}

// SDL's own output. A driver that cannot start is a machine without sound: one plain line.
class SdlOutputTest : public ::testing::Test {
  protected:
    void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    engine::LogCapture log_;
};

TEST_F(SdlOutputTest, NoDriverMeansNoSoundAndOneInformationalLine) {
    UseDriver("no-such-driver");
    SdlAudioOutput output;
    HostAudio audio(output, AppSounds());
    EXPECT_FALSE(audio.HasOutput());
    audio.Play("StartScan", 1.0f);
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_EQ(log_.Lines()[0].level, engine::LogLevel::Info);
    EXPECT_EQ(log_.Lines()[0].text.rfind("No sound output: ", 0), 0u) << log_.Lines()[0].text;
}

// The "disk" driver writes what it plays to a file, in real time: the scan sound is in it.
TEST_F(SdlOutputTest, DiskDriverWritesTheScanSound) {
    test_support::TempDir dir;
    const std::filesystem::path written = dir.Path() / "played.raw";
    UseDriver("disk");
    setenv("SDL_DISKAUDIOFILE", written.c_str(), 1);
    {
        SdlAudioOutput output;
        HostAudio audio(output, AppSounds());
        ASSERT_TRUE(audio.HasOutput());
        audio.Play("StartScan", 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    std::ifstream in(written, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        samples.push_back(sample);
    EXPECT_GT(samples.size(), 10000u);
    EXPECT_GT(Loudness(samples), 1000.0);
    EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
}  // namespace platform

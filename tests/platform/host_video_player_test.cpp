// The real video player against a real HTTPS server on loopback (and a file on disk): the
// events the controllers see and when, the picture shown at a given time on the virtual
// clock, loop, pause and stop, what unloading frees, and every kind of unplayable video.
// The clips are tests/data/video (made by make_clips): frame n of "colours" is one flat
// colour, red 25 n, green 255 - 25 n, at 10 frames a second, with a second of sound.

#include "platform/host/host_video_player.h"
#include "platform/host/full_screen_movie.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/log.h"
#include "tests/support/tls_test_server.h"

namespace platform {
namespace {

using test_support::TestCertificates;
using test_support::TlsTestServer;

constexpr double kStep = 1.0 / 60.0;

std::filesystem::path ClipPath(std::string_view name) {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/data/video" / name;
}

std::string ReadClip(std::string_view name) {
    std::ifstream in(ClipPath(name), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The clip with every byte of its pictures and sound replaced: the index is intact, the
// streams are not.
std::string CorruptStreams(std::string clip) {
    const std::size_t mdat = clip.find("mdat");
    for (std::size_t i = mdat + 4; i < clip.size(); ++i)
        clip[i] = static_cast<char>((i * 37) & 0xff);
    return clip;
}

// A raw 4096x2304 picture (14 MB) of which 5 MB are there: more than probing may read.
std::string HugeRawPicture() {
    return "YUV4MPEG2 W4096 H2304 F10:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(5 << 20, '\x40');
}

// The clip whose index follows its pictures, with a megabyte of padding between the two, as
// a long video's pictures would lie between its start and its index.
constexpr long long kPadding = 1 << 20;
std::string IndexFarAtEnd() {
    std::string clip = ReadClip("index_at_end.mp4");
    const std::size_t moov = clip.find("moov") - 4;
    std::string padding(static_cast<std::size_t>(kPadding), '\0');
    const std::uint32_t size = static_cast<std::uint32_t>(kPadding);
    for (int i = 0; i < 4; ++i)
        padding[static_cast<std::size_t>(i)] = static_cast<char>((size >> (24 - 8 * i)) & 0xff);
    padding.replace(4, 4, "free");
    return clip.insert(moov, padding);
}

// A raw-video header that states 8000x8000 pixels, followed by a few bytes of "picture".
std::string AbsurdDimensions() {
    return "YUV4MPEG2 W8000 H8000 F10:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(4096, '\x10');
}

int Count(std::string_view folder, std::string_view link_prefix = "") {
    int count = 0;
    DIR* dir = opendir(std::string(folder).c_str());
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (link_prefix.empty()) {
            ++count;
            continue;
        }
        char target[256] = {};
        const std::string path = std::string(folder) + "/" + entry->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::string_view(target).starts_with(link_prefix))
            ++count;
    }
    closedir(dir);
    return count;
}
int Threads() {
    return Count("/proc/self/task");
}
std::string ThreadNames() {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "comm");
        std::string name;
        std::getline(in, name);
        names += " " + name;
    }
    return names;
}
int Sockets() {
    return Count("/proc/self/fd", "socket:");
}

// Waits (real time) for `done`; a guard against a hang, not a timing assertion.
bool Eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class RecordingAudio final : public Audio {
  public:
    void Play(std::string_view, float) override {}
    void Stop() override {}
    void QueueVideoSound(std::span<const std::int16_t> samples, int rate, int channels) override {
        samples_ += samples.size();
        sample_rate_ = rate;
        channels_ = channels;
    }
    void PauseVideoSound() override { ++pauses_; }
    void StopVideoSound() override { ++stops_; }

    std::size_t samples_ = 0;
    int sample_rate_ = 0;
    int channels_ = 0;
    int pauses_ = 0;
    int stops_ = 0;
};

// Which frame of "colours" is shown, read from the middle pixel's red; -1 for none.
int FrameNumber(const VideoPlayer& player) {
    const VideoFrame frame = player.CurrentFrame();
    if (!frame.rgba)
        return -1;
    const std::size_t middle =
        static_cast<std::size_t>(frame.height / 2 * frame.stride + frame.width / 2 * 4);
    return static_cast<int>(std::lround(frame.rgba[middle] / 25.0));
}

HostVideoOptions PacedOptions(std::string ca_file) {
    HostVideoOptions options;
    options.worker.source.ca_file = std::move(ca_file);
    options.pacing = VideoPacing::WaitForDecoder;
    return options;
}

class HostVideoPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Serve("/Video/colours.mp4", ReadClip("colours.mp4"));
        Serve("/Video/index_far_at_end.mp4", IndexFarAtEnd());
        const std::string at_end = ReadClip("index_at_end.mp4");
        Serve("/Video/truncated.mp4", at_end.substr(0, at_end.size() / 2));
        Serve("/Video/corrupt.mp4", CorruptStreams(ReadClip("colours.mp4")));
        Serve("/Video/absurd.y4m", AbsurdDimensions());
        Serve("/Video/raw.y4m", HugeRawPicture());
        Serve("/Video/page.mp4", "<!DOCTYPE html><html><body>Not here</body></html>", "text/html");
        server_.Http().Get("/Video/missing.mp4",
                           [](const httplib::Request&, httplib::Response& res) {
                               res.status = 404;
                               res.set_content("no such video", "text/plain");
                           });
        server_.Start();
        listeners_.push_back(player_.Ready().Add([this] { events_.push_back("Ready"); }));
        listeners_.push_back(player_.FirstFrame().Add([this] { events_.push_back("FirstFrame"); }));
        listeners_.push_back(player_.Ended().Add([this] { events_.push_back("Ended"); }));
    }

    void Serve(std::string path, std::string body, std::string type = "video/mp4") {
        server_.Http().Get(path,
                           [this, body, type](const httplib::Request& req, httplib::Response& res) {
                               {
                                   std::lock_guard lock(mutex_);
                                   ranges_.push_back(req.get_header_value("Range"));
                               }
                               res.set_content(body, type);
                           });
    }

    // Runs `seconds` of frames on the virtual clock, pumping the player first in each.
    void Advance(double seconds) {
        const long frames = std::lround(seconds / kStep);
        for (long i = 0; i < frames; ++i) {
            ++frame_;
            player_.Pump();
        }
    }

    // Load and Play, then the frames until the first frame is shown.
    void StartPlaying(std::string_view path) {
        player_.Load(server_.Url(path));
        player_.Play();
        Advance(2 * kStep);
        ASSERT_EQ(events_, (std::vector<std::string>{"Ready", "FirstFrame"}));
    }

    int ShownFrame() const { return FrameNumber(player_); }

    std::vector<std::string> Ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }

    TestCertificates certs_ = TestCertificates::Make("video");
    TlsTestServer server_{certs_};
    std::mutex mutex_;
    std::vector<std::string> ranges_;
    engine::LogCapture log_;
    RecordingAudio audio_;
    long frame_ = 0;
    HostVideoPlayer player_{[this] { return static_cast<double>(frame_) * kStep; }, &audio_,
                            PacedOptions(certs_.ca_file.string())};
    std::vector<std::string> events_;
    std::vector<engine::Subscription> listeners_;
};

TEST_F(HostVideoPlayerTest, ReadyThenFirstFrameThenEndedWithEachPictureOnTime) {
    player_.Load(server_.Url("/Video/colours.mp4"));
    player_.Play();
    Advance(kStep);
    EXPECT_EQ(events_, (std::vector<std::string>{"Ready"}));
    EXPECT_EQ(player_.Texture().width, 64);
    EXPECT_EQ(player_.Texture().height, 48);
    EXPECT_EQ(player_.CurrentFrame().rgba, nullptr);  // nothing shown before the first frame

    Advance(kStep);
    EXPECT_EQ(events_, (std::vector<std::string>{"Ready", "FirstFrame"}));
    const VideoFrame first = player_.CurrentFrame();
    ASSERT_NE(first.rgba, nullptr);
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.height, 48);
    EXPECT_EQ(first.stride, 64 * 4);
    EXPECT_EQ(ShownFrame(), 0);
    const std::size_t middle = 24 * 64 * 4 + 32 * 4;
    EXPECT_NEAR(first.rgba[middle + 1], 255, 6);  // green
    EXPECT_NEAR(first.rgba[middle + 2], 128, 6);  // blue
    EXPECT_EQ(first.rgba[middle + 3], 255);       // opaque

    Advance(0.35);  // 0.35 s after the first frame: the fourth picture (0.3 s)
    EXPECT_EQ(ShownFrame(), 3);
    EXPECT_GT(player_.CurrentFrame().serial, first.serial);
    Advance(0.4);
    EXPECT_EQ(ShownFrame(), 7);
    EXPECT_TRUE(player_.IsPlaying());
    Advance(0.25);  // the last picture has had its 0.1 s at 1.0 s
    EXPECT_EQ(events_, (std::vector<std::string>{"Ready", "FirstFrame", "Ended"}));
    EXPECT_FALSE(player_.IsPlaying());
    EXPECT_EQ(ShownFrame(), 9);
    // The second of sound, 8000 samples a second, mono, went to the audio service.
    EXPECT_GT(audio_.samples_, 7000u);
    EXPECT_EQ(audio_.sample_rate_, 8000);
    EXPECT_EQ(audio_.channels_, 1);
    EXPECT_EQ(log_.Count("Video cannot be played"), 0);
}

TEST_F(HostVideoPlayerTest, PauseKeepsThePictureAndPlayGoesOnFromIt) {
    StartPlaying("/Video/colours.mp4");
    Advance(0.25);
    ASSERT_EQ(ShownFrame(), 2);
    const std::size_t sound_before = audio_.samples_;
    player_.Pause();
    EXPECT_EQ(audio_.pauses_, 1);  // held, not dropped: Play goes on with it
    const std::uint64_t serial = player_.CurrentFrame().serial;
    Advance(1.0);
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_EQ(player_.CurrentFrame().serial, serial);
    EXPECT_EQ(audio_.samples_, sound_before);  // no sound while paused
    player_.Play();
    Advance(0.1);
    EXPECT_EQ(ShownFrame(), 3);
    EXPECT_EQ(events_.size(), 2u);  // no new Ready or FirstFrame: nothing was reloaded
}

TEST_F(HostVideoPlayerTest, MutedVideoHandsOnNoSound) {
    player_.SetSound(VideoSound::Muted);
    StartPlaying("/Video/colours.mp4");
    Advance(0.5);
    EXPECT_EQ(ShownFrame(), 5);
    EXPECT_EQ(audio_.samples_, 0u);
}

TEST_F(HostVideoPlayerTest, LoopingVideoStartsOverAndRaisesEndedEachTime) {
    player_.SetLoop(LoopMode::Loop);
    StartPlaying("/Video/colours.mp4");
    Advance(1.25);
    EXPECT_EQ(events_, (std::vector<std::string>{"Ready", "FirstFrame", "Ended"}));
    EXPECT_TRUE(player_.IsPlaying());
    EXPECT_EQ(ShownFrame(), 2);
    Advance(1.0);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "Ended"), 2);
    EXPECT_EQ(ShownFrame(), 2);
}

TEST_F(HostVideoPlayerTest, StopGoesBackToTheStartAndPlayAfterTheEndStartsOver) {
    StartPlaying("/Video/colours.mp4");
    Advance(0.55);
    ASSERT_EQ(ShownFrame(), 5);
    player_.Stop();
    EXPECT_FALSE(player_.IsPlaying());
    player_.Play();
    Advance(0.15);
    EXPECT_EQ(ShownFrame(), 1);
    Advance(1.0);
    ASSERT_EQ(events_.back(), "Ended");
    player_.Play();
    Advance(0.25);
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_TRUE(player_.IsPlaying());
}

TEST_F(HostVideoPlayerTest, UnloadEndsTheThreadAndClosesTheConnection) {
    const int sockets = Sockets();
    // A first request has the server's own threads all started before they are counted.
    player_.Load(server_.Url("/Video/missing.mp4"));
    Advance(kStep);
    ASSERT_FALSE(player_.HasWorker());
    ASSERT_TRUE(Eventually([&] { return Sockets() == sockets; }));
    const int threads = Threads();
    StartPlaying("/Video/colours.mp4");
    EXPECT_GT(Threads(), threads);
    EXPECT_TRUE(player_.HasWorker());
    player_.Unload();
    EXPECT_FALSE(player_.HasWorker());
    EXPECT_EQ(player_.Url(), "");
    EXPECT_EQ(player_.CurrentFrame().rgba, nullptr);
    EXPECT_EQ(player_.Texture().width, 0);
    // The server's side of the connection closes once ours has.
    EXPECT_TRUE(Eventually([&] { return Threads() == threads && Sockets() == sockets; }))
        << Threads() << " threads (" << threads << " before), " << Sockets() << " sockets ("
        << sockets << " before)" << ThreadNames();
    Advance(1.0);
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(HostVideoPlayerTest, VideoWithItsIndexAtTheEndPlaysThroughRangeRequests) {
    StartPlaying("/Video/index_far_at_end.mp4");
    Advance(0.45);
    EXPECT_EQ(ShownFrame(), 4);
    const std::vector<std::string> ranges = Ranges();
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_EQ(ranges.front(), "bytes=0-");
    // The demuxer jumped over the padding to the index (a new range) instead of reading it.
    EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [](const std::string& range) {
        return range.starts_with("bytes=") && std::stoll(range.substr(6)) > kPadding;
    }));
}

TEST_F(HostVideoPlayerTest, LocalFilePlays) {
    player_.Load(ClipPath("index_at_end.mp4").string());
    player_.Play();
    Advance(2 * kStep + 0.15);
    EXPECT_EQ(events_, (std::vector<std::string>{"Ready", "FirstFrame"}));
    EXPECT_EQ(ShownFrame(), 1);
}

struct Unplayable {
    std::string path;
    std::string reason;  // a fragment of the log line's reason
};

TEST_F(HostVideoPlayerTest, UnplayableVideoRaisesNothingAndLogsOneLineWithTheReason) {
    const std::vector<Unplayable> cases = {
        {"/Video/missing.mp4", "404 Not Found"},
        {"/Video/page.mp4", "Invalid data found"},
        {"/Video/truncated.mp4", "cannot open the video: Invalid data found"},
        {"/Video/corrupt.mp4", "no picture could be decoded"},
        {"/Video/absurd.y4m", "refused: the video states 8000x8000 pixels"},
    };
    for (const Unplayable& video : cases) {
        SCOPED_TRACE(video.path);
        log_.Clear();
        events_.clear();
        const std::string url = server_.Url(video.path);
        player_.Load(url);
        player_.Play();
        Advance(0.5);
        EXPECT_TRUE(events_.empty());
        EXPECT_EQ(player_.CurrentFrame().rgba, nullptr);
        ASSERT_EQ(log_.Count("Video cannot be played: " + url + ": "), 1);
        EXPECT_TRUE(log_.Contains(video.reason)) << log_.Lines().back().text;
        EXPECT_FALSE(player_.HasWorker());
    }
    // The player goes on: the next video plays.
    events_.clear();
    StartPlaying("/Video/colours.mp4");
}

// A packet larger than the limit is refused before it is read whole (the read stops a little
// past the limit, whatever the file says the packet's size is).
TEST_F(HostVideoPlayerTest, PacketBeyondTheLimitIsRefused) {
    HostVideoOptions options = PacedOptions(certs_.ca_file.string());
    options.worker.limits.max_packet_bytes = 1 << 20;
    HostVideoPlayer player([this] { return static_cast<double>(frame_) * kStep; }, nullptr,
                           options);
    const auto ready = player.Ready().Add([this] { events_.push_back("Ready"); });
    player.Load(server_.Url("/Video/raw.y4m"));
    player.Play();
    for (int i = 0; i < 30; ++i)
        player.Pump();
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(log_.Count("Video cannot be played: " + server_.Url("/Video/raw.y4m") +
                         ": refused: more than"),
              1)
        << (log_.Lines().empty() ? "" : log_.Lines().back().text);
}

TEST_F(HostVideoPlayerTest, ServerNotSignedByTheSettingsAuthorityIsRefused) {
    TestCertificates other = TestCertificates::Make("elsewhere");
    TlsTestServer stranger(other);
    stranger.Http().Get("/Video/colours.mp4", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ReadClip("colours.mp4"), "video/mp4");
    });
    stranger.Start();
    player_.Load(stranger.Url("/Video/colours.mp4"));
    player_.Play();
    Advance(0.5);
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(log_.Count("Video cannot be played: " + stranger.Url("/Video/colours.mp4")), 1);
    EXPECT_TRUE(log_.Contains("certificate")) << log_.Lines().back().text;
}

// The intro's movie through the same decoder: every picture in order, each shown at its time,
// the sound handed on; an unplayable file returns at once with one line.
TEST(FullScreenMovie, ShowsEveryPictureAtItsTimeAndReturnsAtTheEnd) {
    std::vector<std::pair<double, int>> shown;  // (waited until, frame number)
    double waited_until = -1.0;
    MoviePresenter presenter{
        [&](const VideoFrame& frame) {
            const std::size_t middle =
                static_cast<std::size_t>(frame.height / 2 * frame.stride + frame.width / 2 * 4);
            shown.emplace_back(waited_until, std::lround(frame.rgba[middle] / 25.0));
        },
        [&](double seconds) { waited_until = seconds; }};
    RecordingAudio audio;
    EXPECT_TRUE(PlayFullScreenMovieFile(ClipPath("colours.mp4").string(), presenter, &audio));
    ASSERT_EQ(shown.size(), 10u);
    for (int n = 0; n < 10; ++n) {
        EXPECT_NEAR(shown[static_cast<std::size_t>(n)].first, 0.1 * n, 1e-6);
        EXPECT_EQ(shown[static_cast<std::size_t>(n)].second, n);
    }
    EXPECT_NEAR(waited_until, 1.0, 1e-6);  // the last picture has its time before the return
    EXPECT_GT(audio.samples_, 7000u);

    engine::LogCapture log;
    shown.clear();
    EXPECT_FALSE(PlayFullScreenMovieFile("/no/such/videoplayback.mp4", presenter, &audio));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(log.Count("Movie cannot be played: /no/such/videoplayback.mp4: cannot open"), 1);
}

}  // namespace
}  // namespace platform

// The real video player on a 1080p H.264 clip made here with the ffmpeg program (10 s, 30 fps,
// with sound). The clip is as a phone or an author's camera makes one: a moving picture with
// grain on every frame (temporal noise) at about 8.8 Mb/s, so that the decoder works as hard
// as it does on real footage (a noiseless test card compresses to a fraction of that and
// flatters the decoder). In one run:
//   - decoding speed: VideoDecoder (pictures converted to RGBA, as the player shows them)
//     against `ffmpeg -benchmark -i FILE -f null -` on the same file; goal >= 1.0x ffmpeg;
//   - Load to Ready over loopback HTTPS through HostVideoPlayer; goal <= 100 ms;
//   - peak memory while the clip plays at real time (resident set above the level before the
//     load); goal <= 64 MB.
// Needs the ffmpeg program (scripts/setup installs it).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/host/host_video_player.h"
#include "tests/support/tls_test_server.h"

// Runs three benchmarks and then a playback memory probe, all on one clip and one HTTPS server
// held in a fixture that is made on first use. The benchmarks leave their speeds and load times in
// variables of this namespace, and main reads those after the run to print the ratio, the median
// and the best. The ffmpeg program is started as a child process, and its log is parsed for the
// speed to compare with. If the clip could not be made, each benchmark reports an error and main
// returns 1 before the probe.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program with its standard error into `log`; true when it exits with 0.
bool Run(std::vector<std::string> args, const std::filesystem::path& log) {
    // These pointers lead into the strings of `args`, so `args` must stay unchanged until the
    // spawn returns. The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties the log for each run, so a parser never meets figures from the run before.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number and leaves no child on failure, so there is nothing to
    // wait for.
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Takes the VmRSS line from Linux's /proc; stol skips the blanks and stops at the unit, so "VmRSS:
// 20480 kB" gives 20480. Returns 0 when there is no such line.
long ResidentKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

struct Fixture {
    test_support::TempDir dir;
    std::filesystem::path clip = dir.Path() / "clip1080.mp4";
    std::string content;
    test_support::TestCertificates certs = test_support::TestCertificates::Make("bench-video");
    test_support::TlsTestServer server{certs};
    bool made = false;

    Fixture() {
        made = Run({"ffmpeg",
                    "-hide_banner",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=s=1920x1080:r=30:d=10,noise=alls=24:allf=t+u",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=440:d=10:sample_rate=48000",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-b:v",
                    "8800k",
                    "-maxrate",
                    "8800k",
                    "-bufsize",
                    "17600k",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    "-b:a",
                    "96k",
                    "-movflags",
                    "+faststart",
                    clip.string()},
                   dir.Path() / "make.log");
        content = ReadText(clip);
        server.Http().Get("/clip1080.mp4", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(content.size(), "video/mp4",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t piece = std::min<size_t>(length, 1u << 16);
                                         return sink.write(content.data() + offset, piece);
                                     });
        });
        server.Start();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The speeds keep the fastest iteration. The best load time starts at a huge value so that the
// first real one replaces it.
double ours_fps = 0.0;
double ffmpeg_fps = 0.0;
double best_ready_ms = 1e9;
std::vector<double> ready_ms;

void BM_FfmpegProgramDecode(benchmark::State& state) {
    Fixture& fixture = Shared();
    if (!fixture.made) {
        state.SkipWithError("the ffmpeg program could not make the clip");
        return;
    }
    const auto log = fixture.dir.Path() / "bench.log";
    for (auto _ : state) {
        if (!Run({"ffmpeg", "-hide_banner", "-benchmark", "-i", fixture.clip.string(), "-f", "null",
                  "-"},
                 log)) {
            state.SkipWithError("ffmpeg -benchmark failed");
            break;
        }
        const std::string text = ReadText(log);
        // The last progress line holds the count of pictures decoded.
        const std::regex frames_pattern(R"(frame=\s*(\d+))");
        // This is the elapsed time ffmpeg measures itself, so starting the process and reading its
        // log do not count. 300 pictures with rtime=0.500s give 600 fps.
        const std::regex rtime_pattern(R"(rtime=([0-9.]+)s)");
        std::string frames;
        // ffmpeg repeats its progress report, so each match overwrites the one before and the
        // final count remains.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), frames_pattern);
             it != std::sregex_iterator(); ++it)
            frames = (*it)[1];
        std::smatch rtime;
        if (frames.empty() || !std::regex_search(text, rtime, rtime_pattern)) {
            state.SkipWithError("no frame count or rtime in ffmpeg's output");
            break;
        }
        const double seconds = std::stod(rtime[1]);
        const double fps = std::stod(frames) / seconds;
        ffmpeg_fps = std::max(ffmpeg_fps, fps);
        state.SetIterationTime(seconds);
    }
}

void BM_VideoDecoderRgba(benchmark::State& state) {
    Fixture& fixture = Shared();
    if (!fixture.made) {
        state.SkipWithError("the ffmpeg program could not make the clip");
        return;
    }
    std::atomic<bool> cancelled{false};
    for (auto _ : state) {
        // The clock starts before the source is opened, so opening counts as part of the decoding
        // time.
        const auto start = Clock::now();
        platform::VideoDecoder decoder(
            platform::OpenVideoSource(fixture.clip.string(), {}, cancelled), {});
        if (!decoder.Open()) {
            state.SkipWithError(decoder.Error().c_str());
            break;
        }
        platform::RgbaPicture picture;
        platform::SoundChunk sound;
        long pictures = 0;
        // Sound is decoded too but not counted. Whatever else Next returns ends the loop, be it
        // the end or an error, so the `pictures` counter is what shows whether the whole clip was
        // decoded.
        for (;;) {
            const auto step = decoder.Next(picture, sound);
            if (step == platform::VideoDecoder::Step::Picture)
                ++pictures;
            else if (step != platform::VideoDecoder::Step::Sound)
                break;
        }
        const double seconds = SecondsSince(start);
        ours_fps = std::max(ours_fps, static_cast<double>(pictures) / seconds);
        state.SetIterationTime(seconds);
        state.counters["pictures"] = static_cast<double>(pictures);
    }
}

void BM_LoadToReadyOverHttps(benchmark::State& state) {
    Fixture& fixture = Shared();
    if (!fixture.made) {
        state.SkipWithError("the ffmpeg program could not make the clip");
        return;
    }
    platform::HostVideoOptions options;
    options.worker.source.ca_file = fixture.certs.ca_file.string();
    const auto origin = Clock::now();
    platform::HostVideoPlayer player([&] { return SecondsSince(origin); }, nullptr, options);
    bool ready = false;
    const auto ready_listener = player.Ready().Add([&] { ready = true; });
    for (auto _ : state) {
        ready = false;
        const auto start = Clock::now();
        player.Load(fixture.server.Url("/clip1080.mp4"));
        while (!ready && SecondsSince(start) < 10.0) {
            player.WaitForLoad(0.001);
            player.Pump();
        }
        const double seconds = SecondsSince(start);
        if (!ready) {
            state.SkipWithError("the clip did not become ready");
            break;
        }
        ready_ms.push_back(seconds * 1000.0);
        best_ready_ms = std::min(best_ready_ms, seconds * 1000.0);
        state.SetIterationTime(seconds);
        player.Unload();
    }
}

// With manual time the library reports what SetIterationTime was given, so every completed
// iteration must call it.
BENCHMARK(BM_FfmpegProgramDecode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoDecoderRgba)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadToReadyOverHttps)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// Plays the clip at real time for `seconds`, pumping at 60 Hz; the largest resident set seen.
double PeakMegabytesWhilePlaying(double seconds) {
    Fixture& fixture = Shared();
    platform::HostVideoOptions options;
    options.worker.source.ca_file = fixture.certs.ca_file.string();
    const auto origin = Clock::now();
    platform::HostVideoPlayer player([&] { return SecondsSince(origin); }, nullptr, options);
    const long before = ResidentKilobytes();
    long peak = before;
    player.Load(fixture.server.Url("/clip1080.mp4"));
    player.Play();
    const auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
        player.Pump();
        peak = std::max(peak, ResidentKilobytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    player.Unload();
    return static_cast<double>(peak - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Shared().made)
        return 1;
    const double peak_mb = PeakMegabytesWhilePlaying(4.0);
    std::sort(ready_ms.begin(), ready_ms.end());
    const double median_ready = ready_ms.empty() ? 0.0 : ready_ms[ready_ms.size() / 2];
    std::printf("1080p H.264 with grain, %.1f Mb/s, 300 pictures:\n",
                static_cast<double>(Shared().content.size()) * 8.0 / 10.0 / 1e6);
    std::printf("  decode: ours %.0f fps (RGBA), ffmpeg %.0f fps, ratio %.2f (goal >= 1.00)\n",
                ours_fps, ffmpeg_fps, ffmpeg_fps > 0 ? ours_fps / ffmpeg_fps : 0.0);
    std::printf("  Load to Ready over loopback HTTPS: median %.1f ms, best %.1f ms (goal <= 100)\n",
                median_ready, best_ready_ms);
    std::printf("  peak memory while playing: %.1f MB above the level before (goal <= 64)\n",
                peak_mb);
    return 0;
}

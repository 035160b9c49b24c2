// The scenario runner over a long run: peak memory (RSS) of `lumora run` at 100, 1,000 and
// 10,000 scan cycles (a page found, its marker info fetched over HTTPS from the embedded
// demo tenant, its video played, the page lost), and how much faster than real time the
// virtual clock goes (x_real_time on the wall clock, x_cpu_time on the run's own CPU time,
// i.e. without the wait for the server's replies). Goals: growth of at most 1 MB from 1,000
// to 10,000 cycles; at least 2,000 times real time.
//
// Each size runs in a child process of its own, so the peak it reports is its own. The virtual
// time is the run's own: the time of the last line its transcript printed. No anchor: the one
// to hold it against would be the same scenario on the previous release's runner.
//
//   build/release/bench/bench_runner_memory
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <streambuf>
#include <string>

#include "app/commands.h"
#include "app/scenario/scenario_session.h"

namespace {

std::string ScanCycles(long cycles) {
    return R"({"name": "scan-cycles", "steps": [
        {"video": {"url": "{{content_server}}Video/page_video_loop.mp4", "ready_after": 0.5}},
        {"wait": 1.0}, {"call": "MainMenu.LoadScanner"}, {"wait": 2.0},
        {"repeat": )" +
           std::to_string(cycles) + R"(, "steps": [
            {"target": "page_video_loop", "status": "TRACKED"}, {"wait": 1.0},
            {"target": "page_video_loop", "status": "NO_POSE"}, {"wait": 1.0},
            {"expect": {"video": "Play"}}]}]})";
}

struct ChildReport {
    double wall_seconds = 0.0;
    double virtual_seconds = 0.0;
    int passed = 0;
};

// A stream that keeps only the last whole line written to it.
class LastLine : public std::streambuf {
  public:
    const std::string& Text() const { return last_; }

  protected:
    int_type overflow(int_type c) override {
        if (c == '\n') {
            last_.swap(current_);
            current_.clear();
        } else if (c != traits_type::eof()) {
            current_.push_back(static_cast<char>(c));
        }
        return c;
    }

  private:
    std::string current_;
    std::string last_;
};

// In the child: the demo tenant, the scenario, the transcript printed as `lumora run` prints it
// (nothing kept) to a stream that keeps its last line, whose first column is its virtual time.
ChildReport PlayInChild(long cycles) {
    app::EmbeddedDemoServer demo;
    LastLine last;
    std::ostream printed(&last);
    app::Transcript transcript(&printed, app::TranscriptFormat::Text, app::KeepEvents::No);
    const auto started = std::chrono::steady_clock::now();
    const app::RunResult result =
        app::PlayScenario(app::ParseScenario(ScanCycles(cycles)), demo.Settings(), transcript);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    const double virtual_seconds = last.Text().empty() ? 0.0 : std::stod(last.Text());
    return {wall.count(), virtual_seconds, result.Passed() && virtual_seconds > 0 ? 1 : 0};
}

void ScanCyclesPeakMemory(benchmark::State& state) {
    const long cycles = state.range(0);
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const ChildReport report = PlayInChild(cycles);
            const auto written = write(channel[1], &report, sizeof report);
            _exit(written == sizeof report ? 0 : 1);
        }
        close(channel[1]);
        ChildReport report;
        const auto read_bytes = read(channel[0], &report, sizeof report);
        close(channel[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (read_bytes != sizeof report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(report.wall_seconds);
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["x_real_time"] = report.virtual_seconds / report.wall_seconds;
        // The same on the child's own CPU time: what the runner does when the server's
        // replies cost nothing (the rest of the wall time is waiting for them).
        const double cpu =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.counters["x_cpu_time"] = report.virtual_seconds / cpu;
        state.counters["passed"] = report.passed;
    }
}

BENCHMARK(ScanCyclesPeakMemory)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

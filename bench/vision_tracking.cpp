// The vision tracker's frame loop beside a plain OpenCV baseline tracker (bench/vision_baseline.h's
// detection once, then pyramidal optical flow and a RANSAC refit every frame, detection again
// when the fit is lost), on rendered feeds of generated printed pages:
//
//   Frame/<ours|baseline>/<width>/<threads>   time per frame while a page is held, ours
//                                             against the baseline tracker; threads:1 pins
//                                             the whole process (ours: its detection worker
//                                             too) to one core
//   Accuracy                                  counters: corner error median and p95 at 720p,
//                                             still-page jitter, lock-on frames (scripted)
//   LockOn/<width>                            counters: frames (and ms) from the first full
//                                             view to DETECTED, frames paced at 30 a second
//
// Run the release build: build/release/bench/bench_vision_tracking.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <thread>

#include "bench/vision_baseline.h"
#include "bench/vision_generated.h"

namespace {

using namespace bench_vision;
using lumora::feed::FeedRenderer;

// The baseline as a tracker: its detection until a page is found, then the page's keypoints
// followed by pyramidal optical flow and refitted (RANSAC) every frame; lost below 15 points.
class BaselineTracker {
  public:
    explicit BaselineTracker(const Baseline& detector) : detector_(detector) {}
    void Step(const cv::Mat& grey) {
        if (frame_points_.size() < 15) {
            std::map<int, cv::Mat> homographies;
            detector_.Detect(grey, &homographies);
            frame_points_.clear();
            picture_points_.clear();
            if (!homographies.empty()) {
                const auto& [page, h] = *homographies.begin();
                for (const auto& k : detector_.Page(page).keypoints)
                    picture_points_.push_back(k.pt);
                cv::perspectiveTransform(picture_points_, frame_points_, h);
            }
        } else {
            std::vector<cv::Point2f> moved;
            std::vector<unsigned char> status;
            std::vector<float> error;
            cv::calcOpticalFlowPyrLK(previous_, grey, frame_points_, moved, status, error);
            std::vector<cv::Point2f> from;
            std::vector<cv::Point2f> to;
            for (std::size_t i = 0; i < status.size(); ++i) {
                if (status[i]) {
                    from.push_back(picture_points_[i]);
                    to.push_back(moved[i]);
                }
            }
            std::vector<unsigned char> inliers;
            const cv::Mat h = from.size() >= 15
                                  ? cv::findHomography(from, to, cv::RANSAC, 3.0, inliers)
                                  : cv::Mat();
            picture_points_.clear();
            frame_points_.clear();
            for (std::size_t i = 0; !h.empty() && i < inliers.size(); ++i) {
                if (inliers[i]) {
                    picture_points_.push_back(from[i]);
                    frame_points_.push_back(to[i]);
                }
            }
        }
        grey.copyTo(previous_);
    }
    bool Tracking() const { return frame_points_.size() >= 15; }

  private:
    const Baseline& detector_;
    cv::Mat previous_;
    std::vector<cv::Point2f> picture_points_;
    std::vector<cv::Point2f> frame_points_;
};

// Pins the calling thread, and the threads it starts from then on, to one core while alive.
class OneCore {
  public:
    explicit OneCore(bool pin) {
        if (!pin || sched_getaffinity(0, sizeof(saved_), &saved_) != 0)
            return;
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pinned_ = sched_setaffinity(0, sizeof(one), &one) == 0;
                break;
            }
        }
    }
    ~OneCore() {
        if (pinned_)
            sched_setaffinity(0, sizeof(saved_), &saved_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

  private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

void Frame(benchmark::State& state) {
    const bool ours = state.range(0) == 1;
    const int width = static_cast<int>(state.range(1));
    const int height = width == 1280 ? 720 : 480;
    const bool one_core = state.range(2) == 1;
    cv::setNumThreads(static_cast<int>(state.range(2)));
    const OneCore pinned(one_core);
    const FeedRenderer renderer(HeldPage(width, height, 4, 2));
    std::vector<platform::CameraFrame> frames;
    for (int k = 0; k < renderer.FrameCount(); ++k)
        frames.push_back(lumora::feed::ToCameraFrame(renderer.Render(k).image, k, k / 30.0));
    TrackerRig rig(10);
    const Baseline baseline(PicturesOf(Pages(10)));
    BaselineTracker baseline_tracker(baseline);
    const auto grey_of = [&](std::size_t i) {
        return cv::Mat(height, width, CV_8U, frames[i].grey.data());
    };
    std::size_t k = 0;
    // Lock on first: the steady state is a tracked page.
    for (int warm = 0; warm < 5; ++warm, ++k) {
        rig.tracker.ProcessFrame(frames[k], true);
        baseline_tracker.Step(grey_of(k));
    }
    for (auto _ : state) {
        if (ours)
            rig.tracker.ProcessFrame(frames[k], false);
        else
            baseline_tracker.Step(grey_of(k));
        k = (k + 1) % frames.size();
    }
    state.counters["tracking"] = ours ? !rig.changes.empty() : baseline_tracker.Tracking();
    cv::setNumThreads(-1);
}
// Threads: 1 (the process on one core, ours with its detection worker) and -1 (OpenCV's
// default, all cores). CPU is the whole process's.
BENCHMARK(Frame)
    ->ArgNames({"ours", "width", "threads"})
    ->ArgsProduct({{1, 0}, {640, 1280}, {1, -1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void Accuracy(benchmark::State& state) {
    for (auto _ : state) {
        // Corner error while the page moves, and jitter while it is still, at 720p.
        {
            TrackerRig rig(10);
            const FeedRenderer renderer(HeldPage(1280, 720, 4, 4));
            std::vector<double> errors;
            int lock_on = -1;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                const auto frame = renderer.Render(k);
                rig.now = k / 30.0;
                std::vector<platform::TargetPose> poses;
                {
                    const engine::Subscription watch = rig.tracker.FrameProcessed().Add(
                        [&poses](const platform::FrameReport& r) { poses = r.targets; });
                    rig.tracker.ProcessFrame(lumora::feed::ToCameraFrame(frame.image, k, rig.now),
                                             true);
                }
                if (lock_on < 0 && !rig.changes.empty())
                    lock_on = k;
                if (!poses.empty() && k > 3) {
                    vision::Corners c{};
                    for (std::size_t i = 0; i < 4; ++i)
                        c[i] = cv::Point2f(static_cast<float>(poses[0].corners[i][0]),
                                           static_cast<float>(poses[0].corners[i][1]));
                    double worst = 0;
                    for (std::size_t i = 0; i < 4; ++i)
                        worst = std::max(worst,
                                         std::hypot(double{c[i].x} - frame.truth[0].corners[i][0],
                                                    double{c[i].y} - frame.truth[0].corners[i][1]));
                    errors.push_back(worst);
                }
            }
            state.counters["corner_median_px"] = Percentile(errors, 0.5);
            state.counters["corner_p95_px"] = Percentile(errors, 0.95);
            state.counters["lock_on_frames"] = lock_on;
        }
        {
            TrackerRig rig(10);
            const FeedRenderer renderer(HeldPage(1280, 720, 3, 0));
            std::vector<std::array<std::array<double, 2>, 4>> corners;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                rig.now = k / 30.0;
                const engine::Subscription watch =
                    rig.tracker.FrameProcessed().Add([&corners, k](const platform::FrameReport& r) {
                        if (!r.targets.empty() && k > 10)
                            corners.push_back(r.targets[0].corners);
                    });
                rig.tracker.ProcessFrame(
                    lumora::feed::ToCameraFrame(renderer.Render(k).image, k, rig.now), true);
            }
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                for (std::size_t axis = 0; axis < 2; ++axis) {
                    double mean = 0;
                    for (const auto& c : corners)
                        mean += c[i][axis];
                    mean /= static_cast<double>(corners.size());
                    for (const auto& c : corners) {
                        sum += (c[i][axis] - mean) * (c[i][axis] - mean);
                        ++count;
                    }
                }
            }
            // Per corner: the RMS distance from its mean position.
            state.counters["jitter_rms_px"] =
                count ? std::sqrt(2.0 * sum / static_cast<double>(count)) : -1;
        }
    }
}
BENCHMARK(Accuracy)->Iterations(1)->Unit(benchmark::kSecond);

// Lock-on as a reader sees it: frames arrive at 30 a second in real time and never wait for
// detection (it runs on its worker as in the app, busy with the empty frames before); the
// page comes into full view at once and is held. Counted from the first frame that shows it
// to the one that reports it DETECTED.
void LockOn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = 2.5;
    script.pages.push_back(BenchPage(0, {{0.5, 0, 0, 48, 10, 5}, {2.5, 1, 1, 48, 8}}));
    const FeedRenderer renderer(script);
    std::vector<platform::CameraFrame> frames;
    int first_full = -1;
    for (int k = 0; k < renderer.FrameCount(); ++k) {
        const auto frame = renderer.Render(k);
        if (first_full < 0 && !frame.truth.empty()) {
            vision::Corners quad{};
            for (std::size_t i = 0; i < 4; ++i)
                quad[i] = cv::Point2f(static_cast<float>(frame.truth[0].corners[i][0]),
                                      static_cast<float>(frame.truth[0].corners[i][1]));
            if (vision::VisibleFraction(quad, {width, height}) > 0.999)
                first_full = k;
        }
        frames.push_back(lumora::feed::ToCameraFrame(frame.image, k, k / 30.0));
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        TrackerRig rig(10);
        int detected = -1;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < static_cast<int>(frames.size()) && detected < 0; ++k) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(k * 33333));
            rig.now = k / 30.0;
            rig.tracker.ProcessFrame(frames[static_cast<std::size_t>(k)], false);
            if (!rig.changes.empty())
                detected = k;
        }
        latencies.push_back(detected < 0 ? -1.0 : detected - first_full);
    }
    const double frames_late = Percentile(latencies, 0.5);
    state.counters["lock_on_frames"] = frames_late;
    state.counters["lock_on_ms"] = frames_late * 1000.0 / 30.0;
}
BENCHMARK(LockOn)->Arg(640)->Arg(1280)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();

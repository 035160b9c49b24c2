// The vision tracker side by side with a plain OpenCV baseline (bench/vision_baseline.h: ORB
// with the same budget as ours, brute-force matching, RANSAC homography; as a tracker, the
// same detection once, then pyramidal optical flow and a RANSAC refit every frame, detection
// again when the fit is lost), on rendered feeds of generated printed pages
// (bench/vision_real.cpp does the same on real pages):
//
//   Frame/<ours|baseline>/<width>/<threads>   time per frame while a page is held, ours
//                                             against the baseline tracker; threads:1 pins
//                                             the whole process (ours: its detection worker
//                                             too) to one core
//   Detect/<pages>                            one detection over a database of 10 .. 1,000 pages
//   BaselineDetect/<pages>                    the baseline's detection over 10 and 100 pages
//   FrameFeaturesOnly/<count>                 the frame-feature share of one detection at 720p
//   Recall/<pages>                            counters: recall per page-area bucket (the share
//                                             of the frame the page's quad covers, tilt and
//                                             all; 100 views each, spread over all pages),
//                                             ours and the baseline's (right page, corners
//                                             within 10 px; the baseline on 10 pages only),
//                                             wrong pages found
//   RecallAtTenPercent/<pages>                counter: recall over 600 views at 10% of the
//                                             frame (the goal's bucket, about +-1%), wrong
//                                             pages found
//   Unlisted/<pages>                          counter: pages found in 300 views of pages
//                                             printed alike but not in the database
//   Accuracy                                  counters: corner error median and p95 at 720p,
//                                             still-page jitter, lock-on frames (scripted)
//   LockOn/<width>                            counters: frames (and ms) from the first full
//                                             view to DETECTED, frames paced at 30 a second
//   Query/<pages>                             the index's share of Detect
//   IndexBuild/<pages>                        activating a dataset: its pages' index built
//   IndexRebuild/<pages>                      the same with its vocabulary kept
//
// Run the release build: build/release/bench/bench_vision.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <optional>
#include <random>
#include <thread>

#include "bench/vision_baseline.h"
#include "engine/subscription.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/host/vision_pages.h"
#include "platform/sim/sim_ar_tracker.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_database.h"
#include "vision/page_detector.h"

namespace {

namespace fs = std::filesystem;
using bench_vision::Baseline;
using bench_vision::CameraOf;
using bench_vision::Percentile;
using lumora::feed::FeedPage;
using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::PageKey;

constexpr double kPageWidth = 20.0;
constexpr double kPageHeight = 28.28;

std::string PageName(int i) {
    return "bench_page_" + std::to_string(i);
}

// Pages as the tracker holds them, with their features, made once per size.
struct PageSet {
    std::vector<std::shared_ptr<platform::VisionPage>> pages;
    std::vector<vision::DetectorPage> detector;
    vision::PageIndex index;
};

const PageSet& Pages(int count) {
    static std::map<int, std::unique_ptr<PageSet>> made;
    auto& set = made[count];
    if (set)
        return *set;
    set = std::make_unique<PageSet>();
    std::vector<const vision::PageFeatures*> features;
    for (int i = 0; i < count; ++i) {
        auto page = std::make_shared<platform::VisionPage>();
        page->name = PageName(i);
        page->picture = lumora::feed::PagePicture(page->name, 360, 509);
        page->model.picture = page->picture.size();
        page->model.width = static_cast<float>(kPageWidth);
        page->model.height = static_cast<float>(kPageHeight);
        page->features = vision::ExtractPageFeatures(page->picture);
        set->pages.push_back(page);
    }
    for (const auto& page : set->pages) {
        set->detector.push_back({&page->features, page->model});
        features.push_back(&page->features);
    }
    set->index.Build(features);
    return *set;
}

std::vector<cv::Mat> PicturesOf(const PageSet& set) {
    std::vector<cv::Mat> pictures;
    for (const auto& page : set.pages)
        pictures.push_back(page->picture);
    return pictures;
}

FeedPage BenchPage(int i, std::vector<PageKey> keys) {
    FeedPage page;
    page.name = PageName(i);
    page.picture = Pages(1).pages.size() > static_cast<std::size_t>(i)
                       ? Pages(1).pages[static_cast<std::size_t>(i)]->picture
                       : lumora::feed::PagePicture(page.name, 360, 509);
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.keys = std::move(keys);
    return page;
}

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

// A database folder with the first `count` bench pages, for the full tracker.
fs::path WriteDatabase(int count) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumora_bench_vision_" + std::to_string(count));
    if (fs::exists(folder / "DeviceData.xml"))
        return folder / "DeviceData.xml";
    fs::create_directories(folder);
    std::vector<devdb::DeviceTarget> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(lumora::feed::PageTarget(PageName(i)));
    devdb::WriteDeviceDatabase(targets, folder / "DeviceData");
    return folder / "DeviceData.xml";
}

struct TrackerRig {
    double now = 0;
    platform::SimArTracker scripted;
    platform::VisionArTracker tracker{scripted, [this] { return now; }};
    std::vector<platform::TargetStatusChange> changes;
    std::vector<engine::Subscription> subscriptions;

    explicit TrackerRig(int pages) {
        tracker.InitializeRuntime();
        scripted.Pump();
        tracker.EnableCamera();
        const auto load = tracker.LoadDataset(WriteDatabase(pages));
        tracker.ActivateDataset(load.dataset);
        for (int i = 0; i < pages; ++i) {
            subscriptions.push_back(tracker.SubscribeStatus(
                PageName(i),
                [this](const platform::TargetStatusChange& c) { changes.push_back(c); }));
        }
    }
};

FeedScript HeldPage(int width, int height, double seconds, double wobble) {
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = seconds;
    script.pages.push_back(BenchPage(
        0, {{0, 0, 0, 42, 0, 0, 0},
            {seconds / 2, wobble, wobble / 2, 42 - wobble / 2, 8 * wobble, 4 * wobble, 3 * wobble},
            {seconds, 0, 0, 42, 0, 0, 0}}));
    return script;
}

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

// A 720p frame showing the middle page of the set, turned and tilted.
cv::Mat DetectionFrame(const PageSet& pages, int count) {
    FeedScript script;
    script.width = 1280;
    script.height = 720;
    script.seconds = 1;
    script.pages.push_back(
        BenchPage(count / 2, {{0, 0, 0, 45, 15, 10, 5}, {1, 0, 0, 45, 15, 10, 5}}));
    script.pages.back().picture = pages.pages[static_cast<std::size_t>(count / 2)]->picture;
    const FeedRenderer renderer(script);
    cv::Mat grey;
    cv::cvtColor(renderer.Render(0).image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void Detect(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const PageSet& pages = Pages(count);
    const cv::Mat grey = DetectionFrame(pages, count);
    const auto camera = CameraOf(1280, 720);
    cv::setNumThreads(1);
    int found = 0;
    for (auto _ : state) {
        const auto detections = vision::DetectPages(grey, pages.index, pages.detector, camera, {});
        found = static_cast<int>(detections.size());
    }
    cv::setNumThreads(-1);
    state.counters["found"] = found;
}
BENCHMARK(Detect)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The baseline's detection of the same frame, on one core, with the same feature budget.
void BaselineDetect(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const PageSet& pages = Pages(count);
    const cv::Mat grey = DetectionFrame(pages, count);
    const Baseline baseline(PicturesOf(pages));
    cv::setNumThreads(1);
    std::size_t found = 0;
    for (auto _ : state)
        found = baseline.Detect(grey).size();
    cv::setNumThreads(-1);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BaselineDetect)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

// The index's share of one detection: the frame's descriptors against the whole database.
void Query(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const PageSet& pages = Pages(count);
    const cv::Mat grey = DetectionFrame(pages, count);
    const auto frame = vision::ExtractFrameFeatures(grey, vision::DetectorOptions{}.frame_features);
    cv::setNumThreads(1);
    std::size_t candidates = 0;
    for (auto _ : state)
        candidates = pages.index.Query(frame).size();
    cv::setNumThreads(-1);
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(Query)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The share of the frame that page 0's quad covers in the script's first frame (0 when the
// page is out of view).
double CoveredShare(const FeedScript& script) {
    const FeedRenderer renderer(script);
    const auto homography = renderer.PageHomography(script.pages[0], 0);
    if (!homography)
        return 0;
    const cv::Size picture = script.pages[0].picture.size();
    const auto w = static_cast<double>(picture.width);
    const auto h = static_cast<double>(picture.height);
    std::vector<cv::Point2d> quad = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cv::perspectiveTransform(quad, quad, *homography);
    return std::abs(cv::contourArea(std::vector<cv::Point2f>(quad.begin(), quad.end()))) /
           (script.width * script.height);
}

// Activating a dataset of `count` pages: the index over their features (for a large database
// the vocabulary is trained first).
void IndexBuild(benchmark::State& state) {
    const PageSet& pages = Pages(static_cast<int>(state.range(0)));
    std::vector<const vision::PageFeatures*> features;
    for (const auto& page : pages.pages)
        features.push_back(&page->features);
    for (auto _ : state) {
        vision::PageIndex index;
        index.Build(features);
        benchmark::DoNotOptimize(index.PageCount());
    }
}
BENCHMARK(IndexBuild)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same index built again with its vocabulary kept (a page joining, as a cloud page does).
void IndexRebuild(benchmark::State& state) {
    const PageSet& pages = Pages(static_cast<int>(state.range(0)));
    std::vector<const vision::PageFeatures*> features;
    for (const auto& page : pages.pages)
        features.push_back(&page->features);
    vision::PageIndex index;
    index.Build(features);
    for (auto _ : state) {
        index.Build(features);
        benchmark::DoNotOptimize(index.PageCount());
    }
}
BENCHMARK(IndexRebuild)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A random view of page 0 whose quad covers `area` of the frame: turned any way, tilted up to
// 45 degrees one way and 31 the other, anywhere the page fits in the frame. The distance
// follows from the quad's area as the camera sees it, tilt and all.
FeedScript RandomView(double area, std::mt19937& rng, int width, int height, int page = 0) {
    std::uniform_real_distribution<double> tilt(-45, 45);
    std::uniform_real_distribution<double> roll(-180, 180);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    PageKey key{0, 0, 0, 0, tilt(rng), tilt(rng) * 0.7, roll(rng)};
    const double across = unit(rng);
    const double down = unit(rng);
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = 0.1;
    const auto place = [&](double z) {
        key.z = z;
        key.x = across * std::max(0.0, 0.5 * width / fy * z - 0.6 * kPageHeight);
        key.y = down * std::max(0.0, 0.5 * height / fy * z - 0.6 * kPageHeight);
        script.pages = {
            BenchPage(page, {key, PageKey{1, key.x, key.y, key.z, key.yaw, key.pitch, key.roll}})};
    };
    // First the distance at which the upright page would cover `area`, then closer by the
    // share the tilt takes away (twice: the place in the frame changes the share a little).
    place(std::sqrt(kPageWidth * kPageHeight * fy * fy / (area * width * height)));
    for (int round = 0; round < 2; ++round) {
        const double covered = CoveredShare(script);
        if (covered > 0)
            place(key.z * std::sqrt(covered / area));
    }
    return script;
}

bool CornersClose(const vision::Corners& found, const platform::TargetPose& truth, double limit) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::hypot(double{found[i].x} - truth.corners[i][0],
                       double{found[i].y} - truth.corners[i][1]) > limit)
            return false;
    }
    return true;
}

// One rendered view of a script as the detector sees it over `pages`: whether its page
// (`page` of the set) is in view, found where it is (corners within 10 px), and how many
// other pages were found.
struct LookedAt {
    cv::Mat grey;
    std::optional<platform::TargetPose> truth;  // the page's, when in view
    bool right = false;
    int wrong = 0;
    int found = 0;  // pages found, right or wrong
};
LookedAt LookAt(const FeedScript& script, const PageSet& pages, int page = 0) {
    const auto frame = FeedRenderer(script).Render(0);
    LookedAt seen;
    cv::cvtColor(frame.image, seen.grey, cv::COLOR_BGR2GRAY);
    if (!frame.truth.empty())
        seen.truth = frame.truth[0];
    for (const auto& d : vision::DetectPages(seen.grey, pages.index, pages.detector,
                                             CameraOf(script.width, script.height), {})) {
        seen.right |= seen.truth && d.page == page && CornersClose(d.fit.corners, *seen.truth, 10);
        seen.wrong += d.page != page;
        ++seen.found;
    }
    return seen;
}

void Recall(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const PageSet& pages = Pages(count);
        // The baseline matches every page by brute force: a small database only.
        const std::optional<Baseline> baseline =
            count <= 10 ? std::optional<Baseline>(std::in_place, PicturesOf(pages)) : std::nullopt;
        std::mt19937 rng(7);
        int wrong = 0;
        // Recall per area bucket: one verified detection of the right page, corners within 10 px.
        for (const double area : {0.05, 0.10, 0.25, 0.50}) {
            int ours = 0;
            int base = 0;
            constexpr int kViews = 100;
            for (int view = 0; view < kViews; ++view) {
                const int page = view % count;
                const LookedAt seen = LookAt(RandomView(area, rng, 640, 480, page), pages, page);
                if (!seen.truth)
                    continue;
                ours += seen.right;
                wrong += seen.wrong;
                if (baseline) {
                    const auto found = baseline->Detect(seen.grey);
                    base += found.contains(page) && CornersClose(found.at(page), *seen.truth, 10);
                }
            }
            const std::string bucket = std::to_string(static_cast<int>(area * 100));
            state.counters["recall" + bucket + "_ours"] = static_cast<double>(ours) / kViews;
            if (baseline)
                state.counters["recall" + bucket + "_base"] = static_cast<double>(base) / kViews;
        }
        state.counters["wrong_pages"] = wrong;
    }
}
BENCHMARK(Recall)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// The goal's bucket on its own, over enough views that one miss is a sixth of a percent.
void RecallAtTenPercent(benchmark::State& state) {
    const PageSet& pages = Pages(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::mt19937 rng(21);
        constexpr int kViews = 600;
        int found = 0;
        int wrong = 0;
        for (int view = 0; view < kViews; ++view) {
            const int page = view % static_cast<int>(state.range(0));
            const LookedAt seen = LookAt(RandomView(0.10, rng, 640, 480, page), pages, page);
            found += seen.right;
            wrong += seen.wrong;
        }
        state.counters["recall10"] = static_cast<double>(found) / kViews;
        state.counters["wrong_pages"] = wrong;
    }
}
BENCHMARK(RecallAtTenPercent)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// Pages printed like the database's but not in it, as most pages of a book are: any page
// found is a false one.
void Unlisted(benchmark::State& state) {
    const PageSet& pages = Pages(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::mt19937 rng(31);
        constexpr int kViews = 300;
        int false_pages = 0;
        for (int view = 0; view < kViews; ++view) {
            FeedScript script = RandomView(
                std::array{0.10, 0.25, 0.50}[static_cast<std::size_t>(view % 3)], rng, 640, 480);
            script.pages[0].name = "unlisted_page_" + std::to_string(view);
            script.pages[0].picture = lumora::feed::PagePicture(script.pages[0].name, 360, 509);
            false_pages += LookAt(script, pages).found;
        }
        state.counters["false_pages"] = false_pages;
        state.counters["views"] = kViews;
    }
}
BENCHMARK(Unlisted)->Arg(10)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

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

}  // namespace

namespace {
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

void FrameFeaturesOnly(benchmark::State& state) {
    FeedScript script = HeldPage(1280, 720, 1, 0);
    const FeedRenderer renderer(script);
    cv::Mat grey;
    cv::cvtColor(renderer.Render(0).image, grey, cv::COLOR_BGR2GRAY);
    cv::setNumThreads(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vision::ExtractFrameFeatures(grey, static_cast<int>(state.range(0))));
    cv::setNumThreads(-1);
}
BENCHMARK(FrameFeaturesOnly)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();

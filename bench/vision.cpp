// The page detector side by side with a plain OpenCV baseline (bench/vision_baseline.h: ORB
// with the same budget as ours, brute-force matching, RANSAC homography), on rendered views
// of generated printed pages (bench/vision_real.cpp does the same on real pages; the frame
// loop, accuracy and lock-on are bench/vision_tracking.cpp's):
//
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
//   Query/<pages>                             the index's share of Detect
//   IndexBuild/<pages>                        activating a dataset: its pages' index built
//   IndexRebuild/<pages>                      the same with its vocabulary kept
//
// Run the release build: build/release/bench/bench_vision.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>

#include "bench/vision_baseline.h"
#include "bench/vision_generated.h"
#include "tools/feed/feed_renderer.h"
#include "vision/page_detector.h"

namespace {

using namespace bench_vision;
using lumora::feed::FeedRenderer;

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

}  // namespace

namespace {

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

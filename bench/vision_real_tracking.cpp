// The whole vision tracker on real printed pages (scripts/make-real-pages' bench set, a
// device database of its first 10 pages), through rendered sequences at 30 frames a second:
//
//   RealStill/<width>   a page held still at about a tenth of the frame for 3 s, light
//                       falling off across it, a hand moving over a quarter of it from the
//                       second second on: corner error (median, and the last second's worst:
//                       drift), jitter (RMS distance of each corner from its mean over the
//                       second before the hand), frames reported found.
//   RealSlideIn/<width> the page slides in from the side, grows to a quarter of the frame and
//                       tilts to 45 degrees, motion blur while it moves: frames from its first
//                       whole view to DETECTED, corner error while moving (median, p95),
//                       frames after it leaves until NO_POSE or EXTENDED_TRACKED.
//
// Each frame waits for the detection it started (the scripted mode), so the figures count the
// tracker's frames, not this machine's speed.
// LUMORA_TRACE, a folder, prints each still frame's status and corner error and each sliding
// frame's status, and keeps every fifteenth still frame there as a PNG.
// Run the release build: build/release/bench/bench_vision_real_tracking.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/slide_in.h"
#include "bench/vision_baseline.h"
#include "devdb/device_database.h"
#include "engine/subscription.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/host/vision_pages.h"
#include "platform/sim/sim_ar_tracker.h"
#include "tools/feed/camera_effects.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/real_pages.h"

namespace {

namespace fs = std::filesystem;
using bench_vision::Percentile;
using bench_vision::SlideIn;
using bench_vision::SlideInFigures;
using bench_vision::WorstCorner;
using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::PageKey;

// The benchmarks index the database up to page 7 (RealStill takes pages 0, 3 and 6, RealSlideIn 1,
// 4 and 7), so this can't go below 8 without changing them.
constexpr int kPages = 10;

// Reads the pages on the first call and keeps them for the whole process, so the references handed
// out stay valid. A read error ends the process, since neither benchmark has anything to measure
// without pages.
const lumora::feed::RealPageSet& Pages() {
    static const auto set = [] {
        const char* cache = std::getenv("LUMORA_REAL_PAGES");
        auto read = lumora::feed::ReadRealPages(
            LUMORA_SOURCE_DIR,
            cache ? fs::path(cache) : fs::path(LUMORA_SOURCE_DIR) / "build" / "real-pages", "bench",
            512, kPages);
        if (!read.error.empty()) {
            std::fprintf(stderr, "bench_vision_real_tracking: %s\n", read.error.c_str());
            std::exit(1);
        }
        return read;
    }();
    return set;
}

// Turns the pages into a dataset on disk, because the tracker loads its targets from a file. Sizes
// go in as centimetres, the same unit FeedOf gives the renderer, so the tracker and the rendered
// scene agree on scale.
fs::path Database() {
    const fs::path folder = fs::temp_directory_path() / "lumora_bench_vision_real_tracking";
    fs::create_directories(folder);
    std::vector<devdb::DeviceTarget> targets;
    for (const auto& page : Pages().database) {
        devdb::DeviceTarget target;
        target.name = page.id;
        target.width = static_cast<float>(page.width_cm);
        target.height = static_cast<float>(page.height_cm);
        cv::Mat grey;
        cv::cvtColor(page.picture, grey, cv::COLOR_BGR2GRAY);
        target.picture.width = static_cast<std::uint32_t>(grey.cols);
        target.picture.height = static_cast<std::uint32_t>(grey.rows);
        // Copying total() bytes in one run works because cvtColor allocates grey here: one byte a
        // pixel, with no padding between rows. A view into a larger picture would need a copy row
        // by row.
        target.picture.pixels.assign(grey.data, grey.data + grey.total());
        target.features = platform::ComputeFeatureRecord(target.picture);
        targets.push_back(std::move(target));
    }
    devdb::WriteDeviceDatabase(targets, folder / "DeviceData");
    return folder / "DeviceData.xml";
}

// The tracker with the camera on and the database active; what it reports per frame.
struct Rig {
    // The tracker's clock: its lambda reads this field through `this`, so a Rig must stay where it
    // was built. Member order matters too: scripted comes before the tracker built from its state,
    // and subscriptions come last so that they are destroyed before the changes and the tracker
    // they refer to.
    double now = 0;
    platform::SimArTracker scripted;
    platform::VisionArTracker tracker{scripted.State(), [this] { return now; }};
    std::vector<platform::TargetStatusChange> changes;
    std::vector<engine::Subscription> subscriptions;
    Rig() {
        tracker.InitializeRuntime();
        scripted.Pump();
        tracker.EnableCamera();
        // Static, so the features are computed and the files written once per process, although
        // every page of every run builds a new Rig.
        static const fs::path database = Database();
        const auto load = tracker.LoadDataset(database);
        tracker.ActivateDataset(load.dataset);
        for (const auto& page : Pages().database)
            subscriptions.push_back(tracker.SubscribeStatus(
                page.id, [this](const platform::TargetStatusChange& c) { changes.push_back(c); }));
    }
    // The page's reported pose after this frame, if any.
    std::optional<platform::TargetPose> Offer(const cv::Mat& bgr, int k) {
        // Set before ProcessFrame, so the tracker's clock and the frame's own timestamp agree:
        // frame 45 is 1.5 s in both.
        now = k / 30.0;
        std::optional<platform::TargetPose> pose;
        // Listens for this one call only, since the callback writes to a local. A report without
        // targets leaves pose empty.
        const engine::Subscription watch =
            tracker.FrameProcessed().Add([&pose](const platform::FrameReport& r) {
                if (!r.targets.empty())
                    pose = r.targets[0];
            });
        tracker.ProcessFrame(lumora::feed::ToCameraFrame(bgr, k, now), true);
        return pose;
    }
};

// Serves both the tracker's poses and the renderer's truth, keeping the corner order, so that
// corner i of one can be compared with corner i of the other.
vision::Corners CornersOf(const platform::TargetPose& pose) {
    vision::Corners c{};
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = cv::Point2f(static_cast<float>(pose.corners[i][0]),
                           static_cast<float>(pose.corners[i][1]));
    return c;
}

lumora::feed::FeedPage FeedOf(const lumora::feed::RealPage& page, std::vector<PageKey> keys) {
    lumora::feed::FeedPage feed;
    feed.name = page.id;
    feed.picture = page.picture;
    feed.width = page.width_cm;
    feed.height = page.height_cm;
    feed.keys = std::move(keys);
    return feed;
}

void RealStill(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    // Distance at which an A4 page (21 x 29.7 cm) seen face on covers a tenth of the frame: its
    // area in pixels is focal² * 623.7 / z², with the focal length taken from a 60 degree vertical
    // view. At 640x480 the focal length is 415.7 px and z about 59.2 cm; at 1280x720 they are
    // 623.5 px and 51.3 cm.
    const double z = 0.5 * height / std::tan(std::numbers::pi / 6) *
                     std::sqrt(21.0 * 29.7 / (0.1 * width * height));
    for (auto _ : state) {
        std::vector<double> errors, last_second;
        double jitter_sum = 0;
        std::size_t jitter_count = 0;
        int found = 0;
        for (int p = 0; p < 3; ++p) {
            const auto& page = Pages().database[static_cast<std::size_t>(p * 3)];
            FeedScript script;
            script.width = width;
            script.height = height;
            script.seconds = 3;
            script.seed = static_cast<std::uint32_t>(p + 1);
            // Two keys with the same pose hold the page still for the whole script. The last value
            // turns the three pages to 15, 85 and 155 degrees.
            script.pages = {FeedOf(page, {{0, 2, -1, z, 12, -8, 15 + 70.0 * p},
                                          {3, 2, -1, z, 12, -8, 15 + 70.0 * p}})};
            const FeedRenderer renderer(script);
            // A new tracker for each page, so no tracking state carries over from the page before.
            Rig rig;
            std::vector<vision::Corners> before_hand;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                auto frame = renderer.Render(k);
                const vision::Corners truth = CornersOf(frame.truth.at(0));
                lumora::feed::CameraEffects fx;
                fx.falloff = 0.45;
                fx.falloff_angle = 30;
                fx.jpeg_quality = 85;
                if (k >= 30) {
                    fx.hand = 0.25;
                    // The hand turns 2 degrees a frame: 200 at frame 30, 260 at frame 60.
                    fx.hand_angle = 200 + 2.0 * (k - 30);
                }
                lumora::feed::ApplyCameraEffects(frame.image, fx, truth, script.seed);
                const auto pose = rig.Offer(frame.image, k);
                // Saved before the found check, so frames where the page is lost are kept as well.
                // imwrite doesn't create folders: the trace folder must already exist.
                if (std::getenv("LUMORA_TRACE") && k % 15 == 1)
                    cv::imwrite(std::string(std::getenv("LUMORA_TRACE")) + "/still" +
                                    std::to_string(p) + "_" + std::to_string(k) + ".png",
                                frame.image);
                // Frames without a found pose add no error, so a lost page shows only in
                // found_frames. Read the error figures together with that count.
                if (!pose || !platform::IsFound(pose->status))
                    continue;
                ++found;
                const double error = WorstCorner(CornersOf(*pose), truth);
                errors.push_back(error);
                if (k >= renderer.FrameCount() - 30)
                    last_second.push_back(error);
                // Frames 10 to 29, at most 20 samples a page; the first ten are left out so that
                // lock-on doesn't count as jitter.
                if (k >= 10 && k < 30)
                    before_hand.push_back(CornersOf(*pose));
                if (std::getenv("LUMORA_TRACE"))
                    std::fprintf(stderr, "page %d frame %d %s error %.2f\n", p, k,
                                 platform::ToString(pose->status), error);
            }
            // The mean is taken per page and per corner, then the squared distances of all pages
            // are pooled. A corner that is off by (0.3, 0.4) adds 0.25, and if all were off by
            // that much the result would be 0.5 px.
            for (std::size_t i = 0; i < 4; ++i) {
                cv::Point2d mean(0, 0);
                for (const auto& c : before_hand)
                    mean += cv::Point2d(c[i]);
                // With no samples the divisor becomes 1 instead of 0, and the loop below adds
                // nothing.
                mean /= static_cast<double>(std::max<std::size_t>(1, before_hand.size()));
                for (const auto& c : before_hand) {
                    const cv::Point2d d = cv::Point2d(c[i]) - mean;
                    jitter_sum += d.dot(d);
                    ++jitter_count;
                }
            }
        }
        state.counters["corner_median_px"] = Percentile(errors, 0.5);
        // The 1.0 percentile is the largest error; -1 marks a run with no found frame in the last
        // second.
        state.counters["drift_px"] = last_second.empty() ? -1 : Percentile(last_second, 1.0);
        state.counters["jitter_rms_px"] =
            jitter_count ? std::sqrt(jitter_sum / static_cast<double>(jitter_count)) : -1;
        state.counters["found_frames"] = found;
        // Three pages of 3 s at 30 frames a second; keep it in step with the page loop and
        // script.seconds.
        state.counters["frames"] = 3 * 90;
    }
}
BENCHMARK(RealStill)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond);

void RealSlideIn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    // The same formula as in RealStill, for 8% of the frame here and 25% below. At 640x480 that is
    // about 66.2 cm and 37.5 cm; the shares hold for a page seen face on, before the tilt.
    const double far = fy * std::sqrt(21.0 * 29.7 / (0.08 * width * height));
    const double near = fy * std::sqrt(21.0 * 29.7 / (0.25 * width * height));
    for (auto _ : state) {
        SlideInFigures figures;
        for (int p = 0; p < 3; ++p) {
            const auto& page = Pages().database[static_cast<std::size_t>(p * 3 + 1)];
            // Half the frame's width at the far distance, plus 20 cm. Half an A4 diagonal is 18.2
            // cm, so the page starts wholly out of view at any roll. At 640x480 this is 51.0 + 20
            // = 71.0 cm.
            const double side = 0.5 * width / fy * far + 20;
            FeedScript script;
            script.width = width;
            script.height = height;
            script.seconds = 4;
            script.seed = static_cast<std::uint32_t>(p + 11);
            const double roll = -40 + 60.0 * p;
            // In by 1 s, closer and tilted by 2.5 s, held until 3.3 s, gone sideways by 3.6 s.
            // Scaling side by near / far ends the page at the same angle from the view axis as it
            // started, on the other side. The 0.4 s left over gives the tracker frames in which to
            // drop the page.
            script.pages = {FeedOf(page, {{0, -side, 0, far, 0, 0, roll},
                                          {1, 0, 0, far, 5, 0, roll},
                                          {2.5, 0, 0, near, 45, 10, roll + 20},
                                          {3.3, 0, 0, near, 45, 10, roll + 20},
                                          {3.6, side * near / far, 0, near, 45, 10, roll + 20}})};
            // Both blur windows lie inside a move: the first in the slide from the side, the
            // second in the approach.
            script.effects.blur.push_back({{0.3, 1.0}, 7, 0});
            script.effects.blur.push_back({{1.5, 2.2}, 5, 90});
            const FeedRenderer renderer(script);
            Rig rig;
            SlideIn slide;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                auto frame = renderer.Render(k);
                std::optional<vision::Corners> truth;
                if (!frame.truth.empty())
                    truth = CornersOf(frame.truth[0]);
                // Called for every frame before the tracker gets it, also when the page is out of
                // view. The threshold just under 1 keeps rounding from hiding a whole view.
                slide.Sees(k, truth && vision::VisibleFraction(*truth, {width, height}) > 0.999,
                           truth.has_value());
                lumora::feed::CameraEffects fx;
                fx.jpeg_quality = 85;
                // The effects take the page's corners, so frames without the page go to the
                // tracker without the JPEG step.
                if (truth)
                    lumora::feed::ApplyCameraEffects(frame.image, fx, *truth, script.seed);
                const auto pose = rig.Offer(frame.image, k);
                if (std::getenv("LUMORA_TRACE"))
                    std::fprintf(stderr, "slide %d frame %d %s%s error %.2f\n", p, k,
                                 pose ? platform::ToString(pose->status) : "none",
                                 truth ? "" : " (page out of view)",
                                 pose && truth ? WorstCorner(CornersOf(*pose), *truth) : -1.0);
                // Reported stands first so that it runs on every frame, whether or not the page is
                // in view. Dereferencing pose relies on it returning true only when there is one.
                if (slide.Reported(k, pose) && truth && !slide.Gone())
                    figures.errors.push_back(WorstCorner(CornersOf(*pose), *truth));
            }
            // Closes this page's slide into the figures shared by all three pages, which are
            // reported once after the loop.
            slide.End(figures);
        }
        figures.Report(state, "corner");
    }
}
BENCHMARK(RealSlideIn)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();

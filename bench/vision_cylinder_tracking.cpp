// The whole vision tracker on real labels round cylinders (scripts/make-real-labels), a
// device database of the set's labels, through rendered sequences at 30 frames a second:
//
//   LabelStill/<width>    a label held still at about a seventh of the frame, turned a
//                         little about its axis, for 3 s, light falling off across it, a hand
//                         moving over a quarter of it from the second second on: outline
//                         error (median, and the last second's worst: drift), jitter (RMS
//                         distance of each outline point from its mean over the second before
//                         the hand), frames reported found; and the frame loop's cost at this
//                         width (the tracker's whole frame, one core; its median is a frame
//                         without a detection, which runs a few times a second).
//   LabelTurning/<width>  the cylinder turns 150 degrees about its axis in 3 s, so the label's
//                         far side comes round: outline error while it turns (median, p95),
//                         frames found.
//   LabelSlideIn/<width>  the label slides in from the side, grows to a quarter of the frame
//                         and tilts its axis by 35 degrees, motion blur while it moves, then
//                         leaves: frames from its first whole view to DETECTED, outline error
//                         while moving (median, p95), frames after it leaves until NO_POSE or
//                         EXTENDED_TRACKED.
//
// Each frame waits for the detection it started (the scripted mode), so the figures count the
// tracker's frames, not this machine's speed. LUMORA_TRACE prints every frame's status and
// error. Run the release build: build/release/bench/bench_vision_cylinder_tracking.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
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
#include "tools/feed/label_views.h"
#include "tools/feed/real_labels.h"
#include "vision/cylinder_track.h"

namespace {

namespace fs = std::filesystem;
using bench_vision::CameraOf;
using bench_vision::Percentile;
using bench_vision::SlideIn;
using bench_vision::SlideInFigures;
using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::LabelTruth;
using lumora::feed::PageKey;
using lumora::feed::RealLabel;

// Reads the label set once, inside the static's initialiser, and hands every later call the same
// object, so references into its database stay valid until the process ends. LUMORA_REAL_LABELS
// names the folder of labels; without it build/real-labels under the source tree is used. A read
// error ends the process with status 1, so no caller goes on with a set that failed to load.
const lumora::feed::RealLabelSet& Labels() {
    static const auto set = [] {
        const char* cache = std::getenv("LUMORA_REAL_LABELS");
        auto read = lumora::feed::ReadRealLabels(
            LUMORA_SOURCE_DIR,
            cache ? fs::path(cache) : fs::path(LUMORA_SOURCE_DIR) / "build" / "real-labels", 1024);
        if (!read.error.empty()) {
            std::fprintf(stderr, "bench_vision_cylinder_tracking: %s\n", read.error.c_str());
            std::exit(1);
        }
        return read;
    }();
    return set;
}

// Writes the device database anew on each call. The writer gets the path without an extension,
// while the tracker is given the XML's path. LabelRig calls this through a static, so it runs once
// per process however many rigs are made.
fs::path Database() {
    const fs::path folder = fs::temp_directory_path() / "lumora_bench_vision_cylinder_tracking";
    fs::create_directories(folder);
    std::vector<devdb::DeviceTarget> targets;
    for (const auto& label : Labels().database)
        targets.push_back(lumora::feed::LabelTargetOf(label));
    devdb::WriteDeviceDatabase(targets, folder / "DeviceData");
    return folder / "DeviceData.xml";
}

// The tracker with the camera on and the labels' database active.
struct LabelRig {
    // The tracker's clock, read through the lambda below, which captures this: a rig must not be
    // copied or moved, or the tracker would go on reading the old object's time. Both now and
    // scripted are declared before tracker because its initialiser uses them.
    double now = 0;
    platform::SimArTracker scripted;
    platform::VisionArTracker tracker{scripted.State(), [this] { return now; }};
    LabelRig() {
        tracker.InitializeRuntime();
        scripted.Pump();
        tracker.EnableCamera();
        static const fs::path database = Database();
        tracker.ActivateDataset(tracker.LoadDataset(database).dataset);
    }
    // Runs one frame through the tracker and returns what it reported for the first target, or
    // nothing when the report lists none. The callback writes into the local pose, so the report
    // has to arrive before ProcessFrame returns. The watch is declared after pose and is therefore
    // destroyed before it.
    std::optional<platform::TargetPose> Offer(const cv::Mat& bgr, int k) {
        // Time follows the frame number, not the wall clock: frame 45 is at 1.5 s however long the
        // tracker took over the frames before it.
        now = k / 30.0;
        std::optional<platform::TargetPose> pose;
        const engine::Subscription watch =
            tracker.FrameProcessed().Add([&pose](const platform::FrameReport& r) {
                if (!r.targets.empty())
                    pose = r.targets[0];
            });
        tracker.ProcessFrame(lumora::feed::ToCameraFrame(bgr, k, now), true);
        return pose;
    }
};

lumora::feed::FeedPage FeedOf(const RealLabel& label, std::vector<PageKey> keys) {
    lumora::feed::FeedPage feed;
    feed.name = label.id;
    feed.picture = label.picture;
    feed.label = label.shape;
    feed.keys = std::move(keys);
    return feed;
}

// The distance at which the label's visible part covers `share` of the frame, facing it.
double DistanceFor(const RealLabel& label, double share, int width, int height) {
    // Focal length in pixels for a vertical field of view of 60 degrees, half of which is pi / 6.
    // A height of 480 gives 240 / 0.577, about 416.
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    // At distance z the label covers about diameter * side * (fy / z)^2 pixels; setting that equal
    // to share * width * height and solving for z gives this. A label 8 wide and 10 high at a
    // share of 0.14 of 640x480 has to cover 43,008 pixels, so z is 416 * sqrt(80 / 43008), about
    // 17.9. The top diameter stands for the width all the way down.
    return fy *
           std::sqrt(label.shape.top_diameter * label.shape.side_length / (share * width * height));
}

// Projects the label's true outline points through any pose, the true one or the tracker's. The
// points keep the order of truth.outline, so index i means the same spot on the label in every
// frame, which the jitter sum in LabelStill relies on.
std::vector<cv::Point2f> Shown(const LabelTruth& truth, const vision::Camera& camera,
                               const cv::Vec3d& rvec, const cv::Vec3d& tvec) {
    std::vector<cv::Point2f> shown;
    cv::projectPoints(truth.outline, rvec, tvec, camera.matrix, camera.distortion, shown);
    return shown;
}

// The variable only has to exist: an empty value or 0 turns the trace on as well.
bool Trace() {
    return std::getenv("LUMORA_TRACE") != nullptr;
}

void LabelStill(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    // Any width but 1280 gets a height of 480, so a new Arg needs its own case here and in the two
    // benches below.
    const int height = width == 1280 ? 720 : 480;
    const vision::Camera camera = CameraOf(width, height);
    for (auto _ : state) {
        // These gather over all three labels, and the errors come from found frames only. A lost
        // frame therefore does not raise the outline error; it shows in found_frames alone, and
        // the two have to be read together.
        std::vector<double> errors, last_second, loop_ms;
        double jitter_sum = 0;
        std::size_t jitter_count = 0;
        int found = 0;
        for (int l = 0; l < 3; ++l) {
            // Takes labels 0, 3 and 6, while LabelTurning takes 1, 4 and 7, so the database must
            // hold at least eight. LabelSlideIn takes 2, 5 and 8, wrapped round the size of the
            // set.
            const RealLabel& label = Labels().database[static_cast<std::size_t>(l * 3)];
            const double z = DistanceFor(label, 0.14, width, height);
            FeedScript script;
            script.width = width;
            script.height = height;
            script.seconds = 3;
            script.seed = static_cast<std::uint32_t>(l + 1);
            // The three labels are turned by 25, 5 and -15 degrees about their axis. The same key
            // is repeated at 3 s, which keeps the label still for the whole sequence.
            const PageKey key{0, 1, -0.5, z, 25.0 - 20 * l, 12, 8};
            PageKey end = key;
            end.t = 3;
            script.pages = {FeedOf(label, {key, end})};
            const FeedRenderer renderer(script);
            LabelRig rig;
            // The label does not move, so one truth serves every frame; the moving benches have to
            // take it from each frame.
            const LabelTruth truth = lumora::feed::TruthAt(label.shape, key);
            const auto real = Shown(truth, camera, truth.rvec, truth.tvec);
            std::vector<std::vector<cv::Point2f>> before_hand;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                auto frame = renderer.Render(k);
                lumora::feed::CameraEffects fx;
                fx.falloff = 0.45;
                fx.falloff_angle = 30;
                fx.jpeg_quality = 85;
                std::array<cv::Point2f, 4> quad{};
                // The effects take four corners, not a curved outline, so the hand is placed by
                // the smallest turned rectangle round the label's true outline.
                cv::minAreaRect(real).points(quad.data());
                // The hand comes in at frame 30, one second in, and its angle moves on by 2
                // degrees a frame, from 200 to 318 at frame 89.
                if (k >= 30) {
                    fx.hand = 0.25;
                    fx.hand_angle = 200 + 2.0 * (k - 30);
                }
                lumora::feed::ApplyCameraEffects(frame.image, fx, quad, script.seed);
                // Holds OpenCV to one thread for the tracker's work only; -1 gives rendering its
                // default back afterwards. The time is stored before the check for a pose, so
                // frames without one count in the loop's cost too.
                cv::setNumThreads(1);
                const auto start = std::chrono::steady_clock::now();
                const auto pose = rig.Offer(frame.image, k);
                loop_ms.push_back(std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
                cv::setNumThreads(-1);
                if (!pose || !platform::IsFound(pose->status)) {
                    if (Trace())
                        std::fprintf(stderr, "still %d frame %d none\n", l, k);
                    continue;
                }
                ++found;
                cv::Vec3d rvec;
                cv::Vec3d tvec;
                lumora::feed::PoseOf(pose->pose, rvec, tvec);
                const double error = lumora::feed::OutlineError(truth, camera, rvec, tvec);
                errors.push_back(error);
                // The last 30 frames have the hand over the label; drift_px is the worst error
                // among them.
                if (k >= renderer.FrameCount() - 30)
                    last_second.push_back(error);
                // Frames 10 to 29 only: the first ten are left out so that the tracker's settling
                // on the label does not count as jitter, and the hand comes in at frame 30.
                if (k >= 10 && k < 30)
                    before_hand.push_back(Shown(truth, camera, rvec, tvec));
                if (Trace())
                    std::fprintf(stderr, "still %d frame %d %s error %.2f\n", l, k,
                                 platform::ToString(pose->status), error);
            }
            // Jitter is measured against each point's own mean, not against the truth, so a steady
            // offset adds nothing. A point seen at x = 100 and x = 102 has its mean at 101 and
            // adds 1 twice, an RMS of 1. The check for empty comes first because a label never
            // found in those frames leaves no element 0 to ask for its size.
            for (std::size_t i = 0; !before_hand.empty() && i < before_hand[0].size(); ++i) {
                cv::Point2d mean(0, 0);
                for (const auto& shown : before_hand)
                    mean += cv::Point2d(shown[i]);
                mean /= static_cast<double>(before_hand.size());
                for (const auto& shown : before_hand) {
                    const cv::Point2d d = cv::Point2d(shown[i]) - mean;
                    jitter_sum += d.dot(d);
                    ++jitter_count;
                }
            }
        }
        state.counters["outline_median_px"] = Percentile(errors, 0.5);
        // -1 marks a figure with nothing to measure, so that it cannot be taken for a perfect 0.
        state.counters["drift_px"] = last_second.empty() ? -1 : Percentile(last_second, 1.0);
        state.counters["jitter_rms_px"] =
            jitter_count ? std::sqrt(jitter_sum / static_cast<double>(jitter_count)) : -1;
        state.counters["found_frames"] = found;
        // Three labels of 3 s at 30 frames a second; this is a fixed number and has to follow any
        // change to script.seconds or to the count of labels.
        state.counters["frames"] = 3 * 90;
        state.counters["loop_ms_median"] = Percentile(loop_ms, 0.5);
        state.counters["loop_ms_p95"] = Percentile(loop_ms, 0.95);
    }
}
// One iteration is enough, because the counters come from a scripted sequence and a further pass
// would only overwrite them.
BENCHMARK(LabelStill)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond);

void LabelTurning(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    const vision::Camera camera = CameraOf(width, height);
    for (auto _ : state) {
        std::vector<double> errors;
        int found = 0;
        int frames = 0;
        for (int l = 0; l < 3; ++l) {
            const RealLabel& label = Labels().database[static_cast<std::size_t>(l * 3 + 1)];
            const double z = DistanceFor(label, 0.2, width, height);
            FeedScript script;
            script.width = width;
            script.height = height;
            script.seconds = 3;
            script.seed = static_cast<std::uint32_t>(l + 21);
            const double roll = -20.0 + 20 * l;
            // From -60 to 90 degrees in 3 s is 50 degrees a second on average, about 1.7 a frame.
            // The distance and the roll stay the same, so the turn about the axis is the only
            // movement.
            script.pages = {
                FeedOf(label, {{0, 0, 0, z, -60, 10, roll}, {3, 0, 0, z, 90, 10, roll}})};
            const FeedRenderer renderer(script);
            LabelRig rig;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                auto frame = renderer.Render(k);
                lumora::feed::CameraEffects fx;
                fx.jpeg_quality = 85;
                lumora::feed::ApplyCameraEffects(frame.image, fx, {}, script.seed);
                const auto pose = rig.Offer(frame.image, k);
                // Counted before the checks, so a missed frame still adds to frames. A pose
                // reported where the renderer gives no truth is not counted as found, as there is
                // nothing to measure it against.
                ++frames;
                if (!pose || !platform::IsFound(pose->status) || frame.truth.empty())
                    continue;
                ++found;
                const LabelTruth truth = lumora::feed::TruthOf(label.shape, frame.truth[0].pose);
                cv::Vec3d rvec;
                cv::Vec3d tvec;
                lumora::feed::PoseOf(pose->pose, rvec, tvec);
                errors.push_back(lumora::feed::OutlineError(truth, camera, rvec, tvec));
                if (Trace())
                    std::fprintf(stderr, "turn %d frame %d %s error %.2f\n", l, k,
                                 platform::ToString(pose->status), errors.back());
            }
        }
        state.counters["outline_median_px"] = Percentile(errors, 0.5);
        state.counters["outline_p95_px"] = Percentile(errors, 0.95);
        state.counters["found_frames"] = found;
        state.counters["frames"] = frames;
    }
}
BENCHMARK(LabelTurning)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond);

// For each frame the order is: truth from the renderer, Sees with what is in view, the tracker's
// answer, then Reported with that answer for the same k. A new SlideIn serves each label and End
// closes it into the shared figures, which are reported once after all three.
void LabelSlideIn(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    const vision::Camera camera = CameraOf(width, height);
    const double fy = camera.matrix(1, 1);
    for (auto _ : state) {
        SlideInFigures figures;
        for (int l = 0; l < 3; ++l) {
            const RealLabel& label =
                Labels().database[static_cast<std::size_t>(l * 3 + 2) % Labels().database.size()];
            const double far = DistanceFor(label, 0.1, width, height);
            const double near = DistanceFor(label, 0.25, width, height);
            // Half the frame's width at distance far, plus one diameter, so the label starts
            // wholly outside. With a width of 640, fy 400, far 20 and a diameter of 8 it is 16 + 8
            // = 24: the label's nearer edge is at 20, 4 beyond the frame's.
            const double side = 0.5 * width / fy * far + label.shape.top_diameter;
            FeedScript script;
            script.width = width;
            script.height = height;
            script.seconds = 4;
            script.seed = static_cast<std::uint32_t>(l + 11);
            const double roll = -30.0 + 30 * l;
            const double yaw = 20.0 * (l - 1);
            // In during the first second, closer and tilted until 2.5 s, held until 3.3 s, out by
            // 3.6 s. Scaling side by near / far gives the same offset in pixels at the shorter
            // distance. The last 0.4 s, about 12 frames, are left for the tracker to let go of the
            // label.
            script.pages = {
                FeedOf(label, {{0, -side, 0, far, yaw, 0, roll},
                               {1, 0, 0, far, yaw, 5, roll},
                               {2.5, 0, 0, near, yaw + 20, 35, roll + 20},
                               {3.3, 0, 0, near, yaw + 20, 35, roll + 20},
                               {3.6, side * near / far, 0, near, yaw + 20, 35, roll + 20}})};
            // Both blurs lie inside a movement: the first in the slide in, which ends at 1 s, the
            // second in the approach between 1 and 2.5 s.
            script.effects.blur.push_back({{0.3, 1.0}, 7, 0});
            script.effects.blur.push_back({{1.5, 2.2}, 5, 90});
            const FeedRenderer renderer(script);
            LabelRig rig;
            SlideIn slide;
            for (int k = 0; k < renderer.FrameCount(); ++k) {
                auto frame = renderer.Render(k);
                std::optional<LabelTruth> truth;
                if (!frame.truth.empty())
                    truth = lumora::feed::TruthOf(label.shape, frame.truth[0].pose);
                // The truth is tested first, since it is dereferenced right after. The limit is a
                // little under 1 so that rounding does not make a label in full view count as cut
                // off.
                const bool whole =
                    truth && vision::VisibleLabelFraction(
                                 lumora::feed::LabelModel(label.shape, label.picture.size()),
                                 camera, truth->rvec, truth->tvec, {width, height}) > 0.999;
                slide.Sees(k, whole, truth.has_value());
                lumora::feed::CameraEffects fx;
                fx.jpeg_quality = 85;
                lumora::feed::ApplyCameraEffects(frame.image, fx, {}, script.seed);
                const auto pose = rig.Offer(frame.image, k);
                const bool found = pose && platform::IsFound(pose->status);
                double error = -1;
                if (found && truth) {
                    cv::Vec3d rvec;
                    cv::Vec3d tvec;
                    lumora::feed::PoseOf(pose->pose, rvec, tvec);
                    error = lumora::feed::OutlineError(*truth, camera, rvec, tvec);
                }
                if (Trace())
                    std::fprintf(stderr, "slide %d frame %d %s%s error %.2f\n", l, k,
                                 pose ? platform::ToString(pose->status) : "none",
                                 truth ? "" : " (out of view)", error);
                // Frames with the label partly outside are left out of the errors. As whole
                // implies a truth, the -1 of a frame without one cannot get in.
                if (slide.Reported(k, pose) && whole)
                    figures.errors.push_back(error);
            }
            slide.End(figures);
        }
        figures.Report(state, "outline");
    }
}
BENCHMARK(LabelSlideIn)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();

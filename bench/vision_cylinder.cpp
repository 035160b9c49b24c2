// The tracker on real labels round cylinders (scripts/make-real-labels: photographs, scans and
// bands of typeset pages from Debian's documentation, cut to the proportions of a can, a
// bottle and a jar), beside a plain OpenCV baseline in the same run, on the same views, with
// the same feature budget, each detection on one core:
//
//   CylinderRecall/<width>   counters per condition and area bucket (the label's visible part
//                            over the frame): recall (right label, its visible outline within
//                            10 px everywhere), ours and the baseline's; wrong labels; outline
//                            error median and p95 of found labels; detection time per frame.
//                            The full table is printed to stderr.
//   CylinderHeldOut/<width>  counters: views of held-out labels (other parts of the same
//                            pictures and books) reported as some label, ours and the
//                            baseline's.
//   CylinderChain            per view, where the detection chain loses a label (stderr).
//
// Conditions as tools/feed/label_views.h draws them (clean, rotation about the axis and in
// the frame, blur, tilt, a hand, light), JPEG on a desk background.
//
// The labels' features: all a label yields (2,500, what the device database maker writes), or
// with LUMORA_DB_FEATURES=selected the 1,000 most distinctive (what it keeps when the pair
// would pass the download limit).
//
// The baseline: ORB (2,500 a label, 2,000 a frame), brute-force Hamming matching over all
// labels at once, ratio 0.8, the 4 labels with most votes verified by RANSAC PnP on the
// cylinder's surface (SQPnP, 4 px, 15 agreeing points).
//
// LUMORA_VIEWS (default 30) sets the views per cell; LUMORA_DUMP_VIEWS, a folder, keeps the
// first view of each cell there as a PNG. The labels are made on first use into
// build/real-labels (LUMORA_REAL_LABELS sets another folder).
// Run the release build: build/release/bench/bench_vision_cylinder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <string>

#include "bench/vision_baseline.h"
#include "tools/feed/label_views.h"
#include "tools/feed/real_labels.h"
#include "vision/cylinder_fit.h"
#include "vision/feature_selection.h"
#include "vision/page_detector.h"

namespace {

using bench_vision::CameraOf;
using bench_vision::Percentile;
using lumora::feed::Condition;
using lumora::feed::kConditions;
using lumora::feed::LabelView;
using lumora::feed::NameOf;
using lumora::feed::RealLabel;

constexpr int kFrameFeatures = 2000;

std::filesystem::path Cache() {
    const char* set = std::getenv("LUMORA_REAL_LABELS");
    return set ? std::filesystem::path(set)
               : std::filesystem::path(LUMORA_SOURCE_DIR) / "build" / "real-labels";
}

std::string DatabaseFeatures() {
    const char* set = std::getenv("LUMORA_DB_FEATURES");
    return set ? set : "all";
}

int ViewsPerCell() {
    const char* set = std::getenv("LUMORA_VIEWS");
    return set ? std::max(1, std::atoi(set)) : 30;
}

// The labels as the detector holds them (1,024 px pictures, the features the maker writes),
// and sharper pictures of the same labels to render views from.
struct LabelDatabase {
    std::vector<RealLabel> labels;
    std::vector<RealLabel> held_out;
    std::map<std::string, cv::Mat> sharp;  // by id, 2,048 px
    std::vector<cv::Mat> grey;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> detector;
    vision::PageIndex index;
};

const LabelDatabase& Database() {
    static std::unique_ptr<LabelDatabase> db;
    if (db)
        return *db;
    db = std::make_unique<LabelDatabase>();
    auto set = lumora::feed::ReadRealLabels(LUMORA_SOURCE_DIR, Cache(), 1024);
    auto sharp = lumora::feed::ReadRealLabels(LUMORA_SOURCE_DIR, Cache(), 2048);
    if (!set.error.empty() || !sharp.error.empty()) {
        std::fprintf(stderr, "bench_vision_cylinder: %s%s\n", set.error.c_str(),
                     sharp.error.c_str());
        std::exit(1);
    }
    for (auto* list : {&sharp.database, &sharp.held_out})
        for (auto& label : *list)
            db->sharp[label.id] = label.picture;
    db->labels = std::move(set.database);
    db->held_out = std::move(set.held_out);
    for (const auto& label : db->labels) {
        cv::Mat grey;
        cv::cvtColor(label.picture, grey, cv::COLOR_BGR2GRAY);
        db->grey.push_back(grey);
        auto all = vision::ExtractPageFeatures(grey, vision::kLabelFeatures);
        db->features.push_back(
            DatabaseFeatures() == "selected"
                ? vision::SelectDistinctiveFeatures(grey, all, vision::kSelectedLabelFeatures)
                : std::move(all));
    }
    std::vector<const vision::PageFeatures*> pointers;
    for (std::size_t i = 0; i < db->labels.size(); ++i) {
        db->detector.push_back({&db->features[i],
                                lumora::feed::LabelModel(db->labels[i].shape, db->grey[i].size()),
                                &db->grey[i]});
        pointers.push_back(&db->features[i]);
    }
    db->index.Build(pointers);
    return *db;
}

// Plain OpenCV: every label's ORB features, brute force over all, PnP on the cylinder.
class CylinderBaseline {
  public:
    explicit CylinderBaseline(const LabelDatabase& db)
        : orb_(cv::ORB::create(vision::kLabelFeatures)),
          frame_orb_(cv::ORB::create(kFrameFeatures)) {
        std::vector<cv::Mat> rows;
        for (std::size_t l = 0; l < db.grey.size(); ++l) {
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            orb_->detectAndCompute(db.grey[l], cv::noArray(), keypoints, descriptors);
            for (const auto& k : keypoints)
                owners_.push_back({static_cast<int>(l), db.detector[l].model.SurfacePoint(k.pt)});
            if (!descriptors.empty())
                rows.push_back(descriptors);
        }
        cv::Mat stacked;
        cv::vconcat(rows, stacked);
        matcher_.add(stacked);
        matcher_.train();
    }

    struct Found {
        int label;
        cv::Vec3d rvec, tvec;
    };
    std::vector<Found> Detect(const cv::Mat& grey, const vision::Camera& camera) const {
        std::vector<Found> found;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        frame_orb_->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
        if (descriptors.empty())
            return found;
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(descriptors, knn, 2);
        std::map<int, std::pair<std::vector<cv::Point3f>, std::vector<cv::Point2f>>> votes;
        for (const auto& pair : knn) {
            if (pair.size() == 2 && pair[0].distance < 0.8f * pair[1].distance) {
                const Owner& o = owners_[static_cast<std::size_t>(pair[0].trainIdx)];
                votes[o.label].first.push_back(o.point);
                votes[o.label].second.push_back(
                    keypoints[static_cast<std::size_t>(pair[0].queryIdx)].pt);
            }
        }
        std::vector<std::pair<std::size_t, int>> ranked;
        for (const auto& [label, points] : votes)
            ranked.push_back({points.first.size(), label});
        std::sort(ranked.rbegin(), ranked.rend());
        for (std::size_t r = 0; r < std::min<std::size_t>(4, ranked.size()); ++r) {
            const auto& [surface, frame] = votes[ranked[r].second];
            if (surface.size() < 15)
                continue;
            cv::Mat rvec;
            cv::Mat tvec;
            std::vector<int> inliers;
            try {
                if (cv::solvePnPRansac(surface, frame, camera.matrix, camera.distortion, rvec, tvec,
                                       false, 300, 4.0f, 0.995, inliers, cv::SOLVEPNP_SQPNP) &&
                    inliers.size() >= 15 && tvec.at<double>(2) > 0)
                    found.push_back({ranked[r].second, cv::Vec3d(rvec), cv::Vec3d(tvec)});
            } catch (const cv::Exception&) {
                // SQPnP throws on a degenerate sample: no label found there.
            }
        }
        return found;
    }

  private:
    struct Owner {
        int label;
        cv::Point3f point;
    };
    cv::Ptr<cv::ORB> orb_;
    cv::Ptr<cv::ORB> frame_orb_;
    std::vector<Owner> owners_;
    mutable cv::BFMatcher matcher_{cv::NORM_HAMMING};
};

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

constexpr std::array kAreas = {0.05, 0.10, 0.25, 0.50};

void CylinderRecall(benchmark::State& state) {
    const LabelDatabase& db = Database();
    const CylinderBaseline baseline(db);
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    const vision::Camera camera = CameraOf(width, height);
    const int views = ViewsPerCell();
    const int count = static_cast<int>(db.labels.size());
    vision::DetectorOptions options;
    options.frame_features = kFrameFeatures;
    cv::setNumThreads(1);
    for (auto _ : state) {
        std::fprintf(stderr, "\n%d labels, %dx%d, %d views per cell: recall ours / baseline\n",
                     count, width, height, views);
        std::fprintf(stderr, "%-10s", "condition");
        for (const double area : kAreas)
            std::fprintf(stderr, " %10d%%", static_cast<int>(area * 100));
        std::fprintf(stderr, "  wrong  outline med/p95 px (base)\n");
        std::mt19937 rng(17);
        int next = 0;
        std::vector<double> ours_ms;
        std::vector<double> base_ms;
        for (const Condition condition : kConditions) {
            std::fprintf(stderr, "%-10s", NameOf(condition));
            int wrong = 0;
            int base_wrong = 0;
            std::vector<double> errors;
            std::vector<double> base_errors;
            for (const double area : kAreas) {
                int ours = 0;
                int base = 0;
                int shown = 0;
                for (int v = 0; v < views; ++v) {
                    const int label = next++ % count;
                    const RealLabel& real = db.labels[static_cast<std::size_t>(label)];
                    const LabelView view = MakeLabelView(real, db.sharp.at(real.id), condition,
                                                         area, rng, width, height);
                    if (!view.truth)
                        continue;
                    if (v == 0 && std::getenv("LUMORA_DUMP_VIEWS"))
                        cv::imwrite(std::string(std::getenv("LUMORA_DUMP_VIEWS")) + "/label_" +
                                        NameOf(condition) + std::to_string(int(area * 100)) + "_" +
                                        std::to_string(width) + ".png",
                                    view.grey);
                    ++shown;
                    auto start = std::chrono::steady_clock::now();
                    const auto detections =
                        vision::DetectPages(view.grey, db.index, db.detector, camera, {}, options);
                    ours_ms.push_back(Milliseconds(start));
                    for (const auto& d : detections) {
                        if (d.page != label) {
                            ++wrong;
                            continue;
                        }
                        const double error =
                            OutlineError(*view.truth, camera, d.fit.rvec, d.fit.tvec);
                        ours += error <= 10;
                        if (error <= 10)
                            errors.push_back(error);
                    }
                    start = std::chrono::steady_clock::now();
                    const auto found = baseline.Detect(view.grey, camera);
                    base_ms.push_back(Milliseconds(start));
                    for (const auto& f : found) {
                        base_wrong += f.label != label;
                        const double error = f.label == label
                                                 ? OutlineError(*view.truth, camera, f.rvec, f.tvec)
                                                 : 1e9;
                        base += error <= 10;
                        if (error <= 10)
                            base_errors.push_back(error);
                    }
                }
                const double r = shown ? static_cast<double>(ours) / shown : -1;
                const double b = shown ? static_cast<double>(base) / shown : -1;
                const std::string cell =
                    std::string(NameOf(condition)) + std::to_string(static_cast<int>(area * 100));
                state.counters[cell + "_ours"] = r;
                state.counters[cell + "_base"] = b;
                std::fprintf(stderr, " %5.2f/%5.2f", r, b);
            }
            const std::string name = NameOf(condition);
            state.counters[name + "_wrong"] = wrong;
            state.counters[name + "_error_med"] = Percentile(errors, 0.5);
            state.counters[name + "_error_p95"] = Percentile(errors, 0.95);
            std::fprintf(stderr, "  %d/%d  %.2f/%.2f (%.2f/%.2f)\n", wrong, base_wrong,
                         Percentile(errors, 0.5), Percentile(errors, 0.95),
                         Percentile(base_errors, 0.5), Percentile(base_errors, 0.95));
        }
        state.counters["detect_ms_ours"] = Percentile(ours_ms, 0.5);
        state.counters["detect_ms_base"] = Percentile(base_ms, 0.5);
        std::fprintf(stderr, "detection per frame, median: ours %.1f ms, baseline %.1f ms\n",
                     Percentile(ours_ms, 0.5), Percentile(base_ms, 0.5));
    }
    cv::setNumThreads(-1);
}
BENCHMARK(CylinderRecall)
    ->ArgNames({"width"})
    ->Arg(640)
    ->Arg(1280)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void CylinderHeldOut(benchmark::State& state) {
    const LabelDatabase& db = Database();
    const CylinderBaseline baseline(db);
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    const vision::Camera camera = CameraOf(width, height);
    vision::DetectorOptions options;
    options.frame_features = kFrameFeatures;
    cv::setNumThreads(1);
    for (auto _ : state) {
        std::mt19937 rng(29);
        int ours = 0;
        int base = 0;
        int views = 0;
        for (int round = 0; round < ViewsPerCell(); ++round) {
            for (const RealLabel& real : db.held_out) {
                const auto condition =
                    kConditions[static_cast<std::size_t>(views) % kConditions.size()];
                const double area =
                    std::array{0.10, 0.25, 0.50}[static_cast<std::size_t>(views % 3)];
                const LabelView view =
                    MakeLabelView(real, db.sharp.at(real.id), condition, area, rng, width, height);
                ++views;
                ours += !vision::DetectPages(view.grey, db.index, db.detector, camera, {}, options)
                             .empty();
                base += !baseline.Detect(view.grey, camera).empty();
            }
        }
        state.counters["views"] = views;
        state.counters["false_ours"] = ours;
        state.counters["false_base"] = base;
    }
    cv::setNumThreads(-1);
}
BENCHMARK(CylinderHeldOut)->ArgNames({"width"})->Arg(640)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

namespace {

// Where the chain loses a label: per view (clean and turned, a quarter of the frame), the
// label's keypoints on the side facing the camera, its rank among the index's candidates, its
// matches there and how many of them are true (within 4 px of where the truth puts them),
// and the outline error of what the detector reports (-1: not found).
void CylinderChain(benchmark::State& state) {
    const LabelDatabase& db = Database();
    const vision::Camera camera = CameraOf(640, 480);
    cv::setNumThreads(1);
    for (auto _ : state) {
        std::mt19937 rng(5);
        int found = 0;
        for (int v = 0; v < 24; ++v) {
            const auto label = static_cast<std::size_t>(v % 8);
            const RealLabel& real = db.labels[label];
            const auto condition = v < 16 ? Condition::Clean : Condition::Rotation;
            const LabelView view =
                MakeLabelView(real, db.sharp.at(real.id), condition, 0.25, rng, 640, 480);
            if (!view.truth)
                continue;
            const auto& model = db.detector[label].model;
            int facing = 0;
            for (const auto& k : db.features[label].keypoints)
                facing += vision::FacesCamera(model, k.pt, view.truth->rvec, view.truth->tvec);
            const auto frame = vision::ExtractFrameFeatures(view.grey, kFrameFeatures);
            int rank = -1;
            int votes = 0;
            int true_matches = 0;
            const auto candidates = db.index.Query(frame, 0.95f, 15, 4, {});
            for (std::size_t c = 0; c < candidates.size(); ++c) {
                if (candidates[c].page != static_cast<int>(label))
                    continue;
                rank = static_cast<int>(c);
                votes = static_cast<int>(candidates[c].matches.size());
                std::vector<cv::Point2f> pixels;
                for (const auto& m : candidates[c].matches)
                    pixels.push_back(m.picture_point);
                const auto projected = vision::ProjectFacing(model, camera, view.truth->rvec,
                                                             view.truth->tvec, pixels);
                for (std::size_t m = 0; m < pixels.size(); ++m) {
                    const auto& at = frame.keypoints[static_cast<std::size_t>(
                        candidates[c].matches[m].frame_point)];
                    true_matches += cv::norm(projected[m] - at.pt) < 4;
                }
            }
            double error = -1;
            for (const auto& d : vision::DetectPages(view.grey, db.index, db.detector, camera, {}))
                if (d.page == static_cast<int>(label))
                    error = OutlineError(*view.truth, camera, d.fit.rvec, d.fit.tvec);
            found += error >= 0 && error <= 10;
            std::fprintf(
                stderr, "%-8s %-20s facing %4d  rank %2d  matches %4d  true %4d  error %.2f\n",
                NameOf(condition), real.id.c_str(), facing, rank, votes, true_matches, error);
        }
        state.counters["found"] = found;
    }
    cv::setNumThreads(-1);
}
BENCHMARK(CylinderChain)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();

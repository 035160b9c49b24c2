// The page detector on real printed pages (Debian's PDF manuals, scripts/make-real-pages),
// beside a plain OpenCV baseline in the same run, on the same views, with the same feature
// budget (1,000 per page, 2,000 per frame), each detection on one core:
//
//   RealRecall/<pages>/<width>   counters per condition and page-area bucket: recall (right
//                                page, every corner within 10 px), ours and the baseline's;
//                                wrong pages; corner error median and p95 of found pages.
//                                The full table is printed to stderr.
//   RealHeldOut/<pages>/<width>  counters: views of held-out pages (same books, not in the
//                                database) reported as some page, ours and the baseline's.
//   RealDetectTime/<pages>/<width>  counters: detection time per frame on one core (mean,
//                                median, p95; the thread's processor time), the same 24 views
//                                over 10 and 1,000 pages.
//   DevicePairBytes/<pages>      counters: kilobytes a page of a device database pair
//                                (XML + DAT) of those pages, as the maker writes it (compact,
//                                distinctive features) and as it wrote it before (plain, all).
//
// Conditions: clean (upright within 10 degrees, tilt within 15), rotation (any in-plane
// turn), blur (motion 5-13 px or defocus sigma 1-2.5), tilt (35-60 degrees), occlusion (a
// hand over 15-30% of the page), light (falloff, glare, colour cast, low light with noise);
// all but clean at any in-plane turn, all JPEG-compressed at quality 60-90 on a desk
// background. Views of a database page are spread over all its pages, not one.
//
// The baseline is bench/vision_baseline.h's. Over more than LUMORA_BASELINE_PAGES pages
// (default 100) it is left out (-1 in its cells): brute force over 1,000 pages takes seconds
// a view.
//
// LUMORA_DB_FEATURES chooses the database pages' features: "all" (default: the 1,000, what a
// device database keeps while its pair fits the download limit), "selected" (what a pair past
// the limit keeps: vision/feature_selection.h's 400 of 1,000) or "strongest" (the 400 with the
// strongest response, the plain way to cut a page down to that size).
// LUMORA_ALIGN=0 leaves the pictures out of the detector's pages (fits not aligned to them).
// LUMORA_VIEWS (default 40) sets the views per condition and bucket; LUMORA_DUMP_VIEWS, a
// folder, keeps the first view of each cell there as a PNG. The pages are made on
// first use into build/real-pages (LUMORA_REAL_PAGES sets another folder).
// Run the release build: build/release/bench/bench_vision_real.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

#include "bench/vision_baseline.h"
#include "devdb/device_database.h"
#include "platform/host/vision_pages.h"
#include "tools/feed/camera_effects.h"
#include "tools/feed/page_views.h"
#include "tools/feed/real_pages.h"
#include "vision/feature_selection.h"
#include "vision/page_detector.h"

namespace {

using bench_vision::Baseline;
using bench_vision::CameraOf;
using bench_vision::Percentile;
using bench_vision::WorstCorner;
using lumora::feed::Condition;
using lumora::feed::kConditions;
using lumora::feed::MakeView;
using lumora::feed::NameOf;
using lumora::feed::RealPage;
using lumora::feed::View;

constexpr int kPageFeatures = 1000;
constexpr int kFrameFeatures = 2000;

std::filesystem::path Cache() {
    const char* set = std::getenv("LUMORA_REAL_PAGES");
    return set ? std::filesystem::path(set)
               : std::filesystem::path(LUMORA_SOURCE_DIR) / "build" / "real-pages";
}

int BaselinePages() {
    const char* set = std::getenv("LUMORA_BASELINE_PAGES");
    return set ? std::atoi(set) : 100;
}

std::string DatabaseFeatures() {
    const char* set = std::getenv("LUMORA_DB_FEATURES");
    return set ? set : "all";
}

bool AlignToPictures() {
    const char* set = std::getenv("LUMORA_ALIGN");
    return !set || std::string(set) != "0";
}

int ViewsPerBucket() {
    const char* set = std::getenv("LUMORA_VIEWS");
    return set ? std::max(1, std::atoi(set)) : 40;
}

// LUMORA_VIEW_LOG names a file that gets a line per view of RealRecall: condition, area in
// percent, view, page, worst corner error of the right page (-1 when not found), aligned.
FILE* ViewLog() {
    const char* set = std::getenv("LUMORA_VIEW_LOG");
    return set ? std::fopen(set, "w") : nullptr;
}

// Database pages as the detector holds them (the 512 px pictures), and sharper pictures of
// the same pages to render views from (paper is sharper than any stored picture).
struct RealDatabase {
    std::vector<RealPage> pages;
    std::vector<RealPage> held_out;
    std::map<std::string, std::filesystem::path> sharp;  // by page id, 1,024 px
    std::vector<cv::Mat> grey;
    std::vector<vision::PageFeatures> features;
    std::vector<vision::DetectorPage> detector;
    vision::PageIndex index;
};

const RealDatabase& Database(int count) {
    static std::map<int, std::unique_ptr<RealDatabase>> made;
    auto& db = made[count];
    if (db)
        return *db;
    db = std::make_unique<RealDatabase>();
    auto set = lumora::feed::ReadRealPages(LUMORA_SOURCE_DIR, Cache(), "bench", 512, count);
    auto sharp = lumora::feed::ReadRealPages(LUMORA_SOURCE_DIR, Cache(), "bench", 1024, -1, false);
    if (!set.error.empty() || !sharp.error.empty()) {
        std::fprintf(stderr, "bench_vision_real: %s%s\n", set.error.c_str(), sharp.error.c_str());
        std::exit(1);
    }
    for (auto* list : {&sharp.database, &sharp.held_out})
        for (auto& page : *list)
            db->sharp[page.id] = page.file;
    db->pages = std::move(set.database);
    db->held_out = std::move(set.held_out);
    for (const auto& page : db->pages) {
        cv::Mat grey;
        cv::cvtColor(page.picture, grey, cv::COLOR_BGR2GRAY);
        db->grey.push_back(grey);
    }
    const std::string kept = DatabaseFeatures();
    db->features.resize(db->pages.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(db->pages.size())), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
            const cv::Mat& grey = db->grey[static_cast<std::size_t>(i)];
            auto& features = db->features[static_cast<std::size_t>(i)];
            if (kept == "strongest") {
                features = vision::ExtractPageFeatures(grey, vision::kSelectedPageFeatures);
            } else {
                features = vision::ExtractPageFeatures(grey, kPageFeatures);
                if (kept == "selected")
                    features = vision::SelectDistinctiveFeatures(grey, features);
            }
        }
    });
    std::vector<const vision::PageFeatures*> pointers;
    for (std::size_t i = 0; i < db->pages.size(); ++i) {
        vision::TargetModel model;
        model.picture = db->grey[i].size();
        model.width = static_cast<float>(db->pages[i].width_cm);
        model.height = static_cast<float>(db->pages[i].height_cm);
        db->detector.push_back(
            {&db->features[i], model, AlignToPictures() ? &db->grey[i] : nullptr});
        pointers.push_back(&db->features[i]);
    }
    db->index.Build(pointers);
    return *db;
}

cv::Mat SharpOf(const RealDatabase& db, const RealPage& page) {
    const auto it = db.sharp.find(page.id);
    const cv::Mat sharp =
        it != db.sharp.end() ? cv::imread(it->second.string(), cv::IMREAD_COLOR) : cv::Mat();
    return sharp.empty() ? page.picture : sharp;
}

std::optional<Baseline> BaselineOver(const RealDatabase& db, int count) {
    if (count > BaselinePages())
        return std::nullopt;
    return std::optional<Baseline>(std::in_place, db.grey);
}

// What a run of RealRecall or RealHeldOut looks through: the database of its first argument's
// pages, the frame of its second's width, the baseline when it is run.
struct Run {
    int count;
    int width;
    int height;
    const RealDatabase& db;
    std::optional<Baseline> baseline;
    vision::Camera camera;
    explicit Run(const benchmark::State& state)
        : count(static_cast<int>(state.range(0))),
          width(static_cast<int>(state.range(1))),
          height(width == 1280 ? 720 : 480),
          db(Database(count)),
          baseline(BaselineOver(db, count)),
          camera(CameraOf(width, height)) {}
};

constexpr std::array kAreas = {0.05, 0.08, 0.10, 0.25, 0.50, 0.80};

void RealRecall(benchmark::State& state) {
    const Run run(state);
    const auto& [count, width, height, db, baseline, camera] = run;
    const int views = ViewsPerBucket();
    cv::setNumThreads(1);
    for (auto _ : state) {
        std::fprintf(stderr, "\n%d pages, %dx%d, %d views per cell: recall ours / baseline\n",
                     count, width, height, views);
        std::fprintf(stderr, "%-10s", "condition");
        for (const double area : kAreas)
            std::fprintf(stderr, " %10d%%", static_cast<int>(area * 100));
        std::fprintf(stderr, "  wrong  corner med/p95 px\n");
        std::mt19937 rng(11);
        int next_page = 0;
        FILE* view_log = ViewLog();
        for (const Condition condition : kConditions) {
            std::fprintf(stderr, "%-10s", NameOf(condition));
            int wrong = 0;
            int base_wrong = 0;
            std::vector<double> errors;
            for (const double area : kAreas) {
                int ours = 0;
                int base = 0;
                int shown = 0;
                for (int v = 0; v < views; ++v) {
                    const int page = next_page++ % count;
                    const RealPage& real = db.pages[static_cast<std::size_t>(page)];
                    const View view =
                        MakeView(real, SharpOf(db, real), condition, area, rng, width, height);
                    if (!view.truth)
                        continue;
                    if (v == 0 && std::getenv("LUMORA_DUMP_VIEWS"))
                        cv::imwrite(std::string(std::getenv("LUMORA_DUMP_VIEWS")) + "/" +
                                        NameOf(condition) + std::to_string(int(area * 100)) + "_" +
                                        std::to_string(width) + ".png",
                                    view.grey);
                    ++shown;
                    double error = -1;
                    bool aligned = false;
                    for (const auto& d :
                         vision::DetectPages(view.grey, db.index, db.detector, camera, {})) {
                        if (d.page != page) {
                            ++wrong;
                            continue;
                        }
                        error = WorstCorner(d.fit.corners, *view.truth);
                        aligned = d.aligned;
                        ours += error <= 10;
                        if (error <= 10)
                            errors.push_back(error);
                    }
                    if (view_log)
                        std::fprintf(view_log, "%s %d %d %s %.2f %d\n", NameOf(condition),
                                     static_cast<int>(area * 100), v, real.id.c_str(), error,
                                     aligned);
                    for (const auto& [p, quad] : baseline ? baseline->Detect(view.grey)
                                                          : std::map<int, vision::Corners>{}) {
                        base_wrong += p != page;
                        base += p == page && WorstCorner(quad, *view.truth) <= 10;
                    }
                }
                const double r = shown ? static_cast<double>(ours) / shown : -1;
                const double b = shown && baseline ? static_cast<double>(base) / shown : -1;
                const std::string cell =
                    std::string(NameOf(condition)) + std::to_string(static_cast<int>(area * 100));
                state.counters[cell + "_ours"] = r;
                state.counters[cell + "_base"] = b;
                std::fprintf(stderr, " %5.2f/%5.2f", r, b);
            }
            state.counters[std::string(NameOf(condition)) + "_wrong"] = wrong;
            std::fprintf(stderr, "  %d/%d  %.2f/%.2f\n", wrong, base_wrong, Percentile(errors, 0.5),
                         Percentile(errors, 0.95));
        }
        if (view_log)
            std::fclose(view_log);
    }
    cv::setNumThreads(-1);
}
BENCHMARK(RealRecall)
    ->ArgNames({"pages", "width"})
    ->ArgsProduct({{10, 1000}, {640, 1280}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void RealHeldOut(benchmark::State& state) {
    const Run run(state);
    const auto& [count, width, height, db, baseline, camera] = run;
    cv::setNumThreads(1);
    for (auto _ : state) {
        std::mt19937 rng(23);
        int ours = 0;
        int base = 0;
        const int views = static_cast<int>(db.held_out.size());
        for (int v = 0; v < views; ++v) {
            const RealPage& real = db.held_out[static_cast<std::size_t>(v)];
            const View view = MakeView(
                real, SharpOf(db, real),
                kConditions[static_cast<std::size_t>(v) % kConditions.size()],
                std::array{0.10, 0.25, 0.50}[static_cast<std::size_t>(v % 3)], rng, width, height);
            ours += !vision::DetectPages(view.grey, db.index, db.detector, camera, {}).empty();
            base += baseline ? !baseline->Detect(view.grey).empty() : 0;
        }
        state.counters["views"] = views;
        state.counters["false_ours"] = ours;
        state.counters["false_base"] = baseline ? base : -1;
    }
    cv::setNumThreads(-1);
}
BENCHMARK(RealHeldOut)
    ->ArgNames({"pages", "width"})
    ->Args({1000, 640})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The calling thread's processor time: on a shared machine, waiting for a core is not counted.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Detection time per frame on one core, the same views over 10 and 1,000 pages: each
// condition at 5, 10, 25 and 50% of the frame, rendered before the clock starts.
void RealDetectTime(benchmark::State& state) {
    const Run run(state);
    const auto& [count, width, height, db, baseline, camera] = run;
    std::mt19937 rng(31);
    std::vector<cv::Mat> views;
    for (const Condition condition : kConditions) {
        for (const double area : {0.05, 0.10, 0.25, 0.50}) {
            const RealPage& real = db.pages[views.size() % db.pages.size()];
            views.push_back(
                MakeView(real, SharpOf(db, real), condition, area, rng, width, height).grey);
        }
    }
    cv::setNumThreads(1);
    std::vector<double> times;
    for (auto _ : state) {
        for (const cv::Mat& view : views) {
            const double start = ThreadMilliseconds();
            benchmark::DoNotOptimize(vision::DetectPages(view, db.index, db.detector, camera, {}));
            times.push_back(ThreadMilliseconds() - start);
        }
    }
    cv::setNumThreads(-1);
    double total = 0;
    for (const double t : times)
        total += t;
    state.counters["ms_per_frame"] = total / static_cast<double>(times.size());
    state.counters["ms_median"] = Percentile(times, 0.5);
    state.counters["ms_p95"] = Percentile(times, 0.95);
}
BENCHMARK(RealDetectTime)
    ->ArgNames({"pages", "width"})
    ->ArgsProduct({{10, 1000}, {640, 1280}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The pair of the database's pages written one way, in kilobytes a page.
double PairKilobytesPerPage(const RealDatabase& db, platform::FeatureChoice choice,
                            devdb::DatLayout layout) {
    std::vector<devdb::DeviceTarget> targets(db.pages.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(targets.size())), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            devdb::DeviceTarget& target = targets[at];
            target.name = db.pages[at].id;
            target.width = static_cast<float>(db.pages[at].width_cm);
            target.height = static_cast<float>(db.pages[at].height_cm);
            const cv::Mat& grey = db.grey[at];
            target.picture.width = static_cast<std::uint32_t>(grey.cols);
            target.picture.height = static_cast<std::uint32_t>(grey.rows);
            target.picture.pixels.assign(grey.data, grey.data + grey.total());
            target.features = platform::ComputeFeatureRecord(target.picture, choice);
        }
    });
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lumora_bench_pair_bytes_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string error = devdb::WriteDeviceDatabase(targets, folder / "DeviceData", layout);
    const auto bytes = error.empty() ? std::filesystem::file_size(folder / "DeviceData.xml") +
                                           std::filesystem::file_size(folder / "DeviceData.dat")
                                     : 0;
    std::filesystem::remove_all(folder);
    if (!error.empty()) {
        std::fprintf(stderr, "bench_vision_real: %s\n", error.c_str());
        std::exit(1);
    }
    return static_cast<double>(bytes) / 1024.0 / static_cast<double>(targets.size());
}

void DevicePairBytes(benchmark::State& state) {
    const RealDatabase& db = Database(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.counters["kb_per_page"] = PairKilobytesPerPage(
            db, platform::FeatureChoice::Distinctive, devdb::DatLayout::Compact);
        state.counters["kb_per_page_plain_all"] =
            PairKilobytesPerPage(db, platform::FeatureChoice::All, devdb::DatLayout::Plain);
    }
}
BENCHMARK(DevicePairBytes)->ArgNames({"pages"})->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
BENCHMARK_MAIN();

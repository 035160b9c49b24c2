// Whether a page's quality score predicts that readers find it: real printed pages (Debian's
// PDF manuals, scripts/make-real-pages --set bench) and weak pages made from them (a header
// strip on a bare page, a faded copy, one patch tiled over the page), each scored against the
// others as the dashboard scores a new page, then looked at in rendered 640 x 480 views where
// it covers a tenth of the frame (tilted up to 35 degrees, any roll), with every page in the
// detector's collection.
//
//   ScorePredictsRecall   counters per score band (below 30, 30-69, 70 and above): pages and
//                         recall over their pooled views (right page, corners within 10 px);
//                         the anchor, a score of the feature count alone (10 per cent per
//                         hundred features), in the same bands on the same views
//
// Run the release build: build/release/bench/bench_page_quality [--benchmark_filter=...].
// LUMORA_REAL_PAGES names a made set's folder (default build/real-pages/bench-512, made on
// first use).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/camera_feed.h"
#include "server/pages/page_quality.h"
#include "tests/support/weak_pages.h"
#include "tools/feed/feed_renderer.h"
#include "vision/page_detector.h"

namespace {

namespace fs = std::filesystem;
using lumora::feed::FeedPage;
using lumora::feed::FeedRenderer;
using lumora::feed::FeedScript;
using lumora::feed::PageKey;

constexpr int kRealPages = 45;    // spanning every book of the set (the index takes turns)
constexpr int kWeakSources = 15;  // real pages each weak kind is made from
constexpr int kViewsPerPage = 12;
constexpr int kThreads = 6;

struct Page {
    std::string name;
    cv::Mat grey;
    double width_cm = 21;
    double height_cm = 29.7;
    vision::PageFeatures features;
};

fs::path PageSetFolder() {
    if (const char* named = std::getenv("LUMORA_REAL_PAGES")) {
        return named;
    }
    const fs::path folder = fs::path(LUMORA_SOURCE_DIR) / "build/real-pages/bench-512";
    if (!fs::exists(folder / "index.json")) {
        const std::string make =
            std::string(LUMORA_SOURCE_DIR) + "/scripts/make-real-pages --set bench";
        if (std::system(make.c_str()) != 0) {
            throw std::runtime_error("scripts/make-real-pages --set bench failed");
        }
    }
    return folder;
}

// The weak pages: what authors upload when a page has little to see.
std::vector<Page> WeakPagesOf(const Page& page) {
    std::vector<Page> weak;
    for (const auto& [kind, make] :
         {std::pair{"header-only", &test_support::HeaderOnly},
          std::pair{"faded", &test_support::Faded}, std::pair{"tiled", &test_support::Tiled}}) {
        Page made = page;
        made.name = page.name + "-" + kind;
        made.grey = make(page.grey);
        weak.push_back(std::move(made));
    }
    return weak;
}

std::vector<Page> LoadPages() {
    const fs::path folder = PageSetFolder();
    std::ifstream in(folder / "index.json");
    const auto index = nlohmann::json::parse(in);
    std::vector<Page> pages;
    for (const auto& entry : index["pages"]) {
        if (entry["held_out"].get<bool>() || static_cast<int>(pages.size()) == kRealPages) {
            continue;
        }
        Page page;
        page.name = entry["id"].get<std::string>();
        page.grey =
            cv::imread((folder / entry["file"].get<std::string>()).string(), cv::IMREAD_GRAYSCALE);
        page.width_cm = entry["printed_cm"][0].get<double>();
        page.height_cm = entry["printed_cm"][1].get<double>();
        if (page.grey.empty()) {
            throw std::runtime_error("cannot read " + entry["file"].get<std::string>());
        }
        pages.push_back(std::move(page));
    }
    for (int i = 0; i < kWeakSources && i < static_cast<int>(pages.size()); ++i) {
        for (auto& weak : WeakPagesOf(pages[static_cast<std::size_t>(i)])) {
            pages.push_back(std::move(weak));
        }
    }
    for (auto& page : pages) {
        page.features = vision::ExtractPageFeatures(page.grey);
    }
    return pages;
}

vision::Camera CameraOf(int width, int height) {
    const auto intrinsics = platform::CameraIntrinsics::FromVerticalFov(width, height, 60);
    return {cv::Matx33d(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1),
            {}};
}

// A view of the page covering `area` of a 640 x 480 frame: its quad's share measured on the
// renderer's own homography and the distance corrected twice.
FeedScript ViewOf(const Page& page, double area, std::mt19937& rng) {
    std::uniform_real_distribution<double> tilt(-35, 35);
    std::uniform_real_distribution<double> roll(-180, 180);
    std::uniform_real_distribution<double> unit(-1, 1);
    FeedScript script;
    script.seconds = 0.1;
    const double fy = 0.5 * script.height / std::tan(std::numbers::pi / 6);
    PageKey key{0, 0, 0, 0, tilt(rng), tilt(rng), roll(rng)};
    const double across = unit(rng);
    const double down = unit(rng);
    FeedPage shown;
    shown.name = page.name;
    cv::cvtColor(page.grey, shown.picture, cv::COLOR_GRAY2BGR);
    shown.width = page.width_cm;
    shown.height = page.height_cm;
    const double reach = std::max(page.width_cm, page.height_cm);
    const auto place = [&](double z) {
        key.z = z;
        key.x = across * std::max(0.0, 0.5 * script.width / fy * z - 0.6 * reach);
        key.y = down * std::max(0.0, 0.5 * script.height / fy * z - 0.6 * reach);
        shown.keys = {key, PageKey{1, key.x, key.y, key.z, key.yaw, key.pitch, key.roll}};
        script.pages = {shown};
    };
    place(std::sqrt(page.width_cm * page.height_cm * fy * fy /
                    (area * script.width * script.height)));
    for (int round = 0; round < 2; ++round) {
        const auto homography = FeedRenderer(script).PageHomography(script.pages[0], 0);
        if (!homography) {
            break;
        }
        const auto w = static_cast<double>(page.grey.cols);
        const auto h = static_cast<double>(page.grey.rows);
        std::vector<cv::Point2d> quad = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        cv::perspectiveTransform(quad, quad, *homography);
        const double covered =
            std::abs(cv::contourArea(std::vector<cv::Point2f>(quad.begin(), quad.end()))) /
            (script.width * script.height);
        if (covered > 0) {
            place(key.z * std::sqrt(covered / area));
        }
    }
    return script;
}

bool FoundWhereItIs(const std::vector<vision::Detection>& found, int page,
                    const platform::TargetPose& truth) {
    for (const auto& detection : found) {
        if (detection.page != page) {
            continue;
        }
        bool close = true;
        for (std::size_t i = 0; i < 4; ++i) {
            close &= std::hypot(double{detection.fit.corners[i].x} - truth.corners[i][0],
                                double{detection.fit.corners[i].y} - truth.corners[i][1]) <= 10;
        }
        if (close) {
            return true;
        }
    }
    return false;
}

struct PageOutcome {
    server::PageQuality quality;
    int views = 0;
    int found = 0;
};

int Band(int score) {
    return score < 30 ? 0 : (score < 70 ? 1 : 2);
}

void ScorePredictsRecall(benchmark::State& state) {
    const std::vector<Page> pages = LoadPages();
    std::vector<vision::DetectorPage> detector;
    std::vector<const vision::PageFeatures*> features;
    for (const auto& page : pages) {
        vision::TargetModel model;
        model.picture = page.grey.size();
        model.width = static_cast<float>(page.width_cm);
        model.height = static_cast<float>(page.height_cm);
        detector.push_back({&page.features, model});
        features.push_back(&page.features);
    }
    vision::PageIndex index;
    index.Build(features);
    std::vector<server::KnownPage> known;
    for (const auto& page : pages) {
        known.push_back({page.name, &page.features, page.grey.size()});
    }
    const server::PageCollection collection(known);
    const vision::Camera camera = CameraOf(640, 480);
    for (auto _ : state) {
        // Each page on its own: its score, and whether each of its views finds it. The
        // pages are shared out over a few threads (detection is re-entrant over const inputs);
        // each page's views come from its own seed, so the figures do not depend on them.
        std::vector<PageOutcome> outcomes(pages.size());
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t p = next++; p < pages.size(); p = next++) {
                PageOutcome& outcome = outcomes[p];
                outcome.quality = server::RatePage(pages[p].grey, &collection, static_cast<int>(p));
                std::mt19937 rng(static_cast<std::uint32_t>(35 + p));
                for (int view = 0; view < kViewsPerPage; ++view) {
                    const auto frame = FeedRenderer(ViewOf(pages[p], 0.10, rng)).Render(0);
                    if (frame.truth.empty()) {
                        continue;
                    }
                    cv::Mat grey;
                    cv::cvtColor(frame.image, grey, cv::COLOR_BGR2GRAY);
                    ++outcome.views;
                    outcome.found +=
                        FoundWhereItIs(vision::DetectPages(grey, index, detector, camera, {}),
                                       static_cast<int>(p), frame.truth[0]);
                }
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(work);
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::array<int, 3> pages_in{}, views_in{}, found_in{};
        std::array<int, 3> anchor_pages{}, anchor_views{}, anchor_found{};
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const PageOutcome& outcome = outcomes[p];
            const server::PageQuality& quality = outcome.quality;
            const auto band = static_cast<std::size_t>(Band(quality.score));
            ++pages_in[band];
            views_in[band] += outcome.views;
            found_in[band] += outcome.found;
            const auto anchor =
                static_cast<std::size_t>(Band(std::min(100, quality.features / 10)));
            ++anchor_pages[anchor];
            anchor_views[anchor] += outcome.views;
            anchor_found[anchor] += outcome.found;
            if (std::getenv("LUMORA_BENCH_VERBOSE")) {
                std::cerr << pages[p].name << " score " << quality.score << " features "
                          << quality.features << " distant " << quality.distant_features
                          << " coverage " << quality.coverage << " repeated " << quality.repeated
                          << " lookalike '" << quality.lookalike << "' " << quality.lookalike_share
                          << " recall " << outcome.found << "/" << outcome.views << "\n";
            }
        }
        constexpr std::array<const char*, 3> kBands = {"below30", "30to69", "70up"};
        for (std::size_t b = 0; b < 3; ++b) {
            const auto recall = [](int hit, int of) {
                return of ? static_cast<double>(hit) / of : -1.0;
            };
            state.counters[std::string("pages_") + kBands[b]] = pages_in[b];
            state.counters[std::string("recall_") + kBands[b]] = recall(found_in[b], views_in[b]);
            state.counters[std::string("anchor_pages_") + kBands[b]] = anchor_pages[b];
            state.counters[std::string("anchor_recall_") + kBands[b]] =
                recall(anchor_found[b], anchor_views[b]);
        }
    }
}
BENCHMARK(ScorePredictsRecall)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

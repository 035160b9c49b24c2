// Cloud recognition on real printed pages (Debian's PDF manuals, scripts/make-real-pages): the
// bench set's database pages (1,000) are the collection, grown to LUMORA_CLOUD_PAGES pages with
// lookalikes made of their features (bench/cloud_bench.h); the queries are the camera views
// the device detector's bench looks at (tools/feed/page_views.h), 640 x 480, rendered from
// the collection's own 512 px pictures (LUMORA_CLOUD_SHARP=1: from 1,024 px ones), sent as
// the app sends them (greyscale JPEG, 480 pixels wide) and read as the server reads them.
//
//   RealCloudRecall/<percent>  views of database pages covering that share of the frame, spread
//                              over every condition; counters "recall" (the right page named),
//                              "wrong" (another page named), "p95_ms" (CPU time), recall per
//                              condition ("clean", "rotation", ...).
//   RealCloudHeldOut           views of held-out pages (same books, not in the collection) at
//                              10-50% of the frame; counter "false" (named as some page).
//   Both: the memory counters of bench/cloud_bench.h and "build_s" (0 when the index was
//   already built in the build tree).
//
// 60 views per share, 120 held-out views. The pages are made on first use into
// build/real-pages (LUMORA_REAL_PAGES sets another folder); the index is kept in
// <build>/bench-cache. Run the release build: build/release/bench/bench_cloud_real.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/cloud_bench.h"
#include "platform/host/cloud_query.h"
#include "server/cloud/cloud_api.h"
#include "server/cloud/grey_picture.h"
#include "tools/feed/page_views.h"

namespace {

using lumora::feed::Condition;
using lumora::feed::RealPage;

std::filesystem::path PagesCache() {
    const char* set = std::getenv("LUMORA_REAL_PAGES");
    return set ? std::filesystem::path(set)
               : std::filesystem::path(LUMORA_SOURCE_DIR) / "build" / "real-pages";
}

constexpr int kViews = 60;  // per share of the frame

int CollectionSize() {
    const char* text = std::getenv("LUMORA_CLOUD_PAGES");
    return text ? std::max(1, std::atoi(text)) : 1000;
}

struct RealCollection {
    std::vector<RealPage> pages;                         // the database pages, as indexed
    std::vector<RealPage> held_out;                      // same books, not in it
    std::map<std::string, std::filesystem::path> sharp;  // 1,024 px pictures to render from
    std::unique_ptr<server::CloudCollection> collection;
    double build_seconds = 0;
};

std::string NameOf(const RealCollection& real, int page) {
    return page < static_cast<int>(real.pages.size())
               ? real.pages[static_cast<std::size_t>(page)].id
               : "lookalike-" + std::to_string(page);
}

RealCollection& Collection() {
    static const std::unique_ptr<RealCollection> made = [] {
        auto real = std::make_unique<RealCollection>();
        auto set = lumora::feed::ReadRealPages(LUMORA_SOURCE_DIR, PagesCache(), "bench", 512);
        if (!set.error.empty()) {
            std::fprintf(stderr, "bench_cloud_real: %s\n", set.error.c_str());
            std::exit(1);
        }
        // LUMORA_CLOUD_SHARP: render the views from the 1,024 px pictures, as the device's
        // bench does (some minutes of rendering more, once); else from the stored pictures.
        if (std::getenv("LUMORA_CLOUD_SHARP")) {
            auto sharp = lumora::feed::ReadRealPages(LUMORA_SOURCE_DIR, PagesCache(), "bench", 1024,
                                                     -1, false);
            for (auto* list : {&sharp.database, &sharp.held_out})
                for (auto& page : *list)
                    real->sharp[page.id] = page.file;
        }
        real->pages = std::move(set.database);
        real->held_out = std::move(set.held_out);
        const int count = std::max(CollectionSize(), static_cast<int>(real->pages.size()));
        const auto folder = std::filesystem::path(LUMORA_BINARY_DIR) / "bench-cache" /
                            ("cloud-real-index-" + std::to_string(count) + "-v2");
        auto vocabulary = server::ReadVocabulary(folder / "vocabulary.bin");
        if (!vocabulary) {
            const auto start = std::chrono::steady_clock::now();
            cloud_bench::Pictured pictured;
            for (const RealPage& page : real->pages) {
                cv::Mat grey;
                cv::cvtColor(page.picture, grey, cv::COLOR_BGR2GRAY);
                pictured.features.push_back(server::CloudCollection::PageFeaturesOf(grey));
                pictured.pictures.push_back(grey.size());
            }
            cloud_bench::BuildIndex(folder, pictured, count,
                                    [&](int page) { return NameOf(*real, page); });
            real->build_seconds = cloud_bench::Seconds(start);
            vocabulary = server::ReadVocabulary(folder / "vocabulary.bin");
        }
        for (auto* list : {&real->pages, &real->held_out})
            for (auto& page : *list)
                if (real->sharp.contains(page.id))
                    page.picture.release();  // the views are rendered from the sharp pictures
        std::vector<server::CloudPage> pages;
        for (int i = 0; i < count; ++i)
            pages.push_back({.target = NameOf(*real, i),
                             .metadata = "",
                             .width = 0.2,
                             .picture = "",
                             .picture_size = {}});
        real->collection = std::make_unique<server::CloudCollection>(
            std::move(pages), vision::SegmentedIndex::Open(folder, vocabulary->vocabulary));
        return real;
    }();
    return *made;
}

// The frame the service receives for this view, read as the server reads it.
cv::Mat QueryOf(const RealCollection& real, const RealPage& page, Condition condition, double area,
                std::mt19937& rng) {
    const auto file = real.sharp.find(page.id);
    const cv::Mat sharp = file != real.sharp.end()
                              ? cv::imread(file->second.string(), cv::IMREAD_COLOR)
                              : page.picture;
    const auto view = lumora::feed::MakeView(page, sharp, condition, area, rng, 640, 480);
    return server::DecodeGreyJpeg(platform::EncodeCloudQuery(view.grey),
                                  server::CloudApi::kMaxQuerySide);
}

struct Query {
    cv::Mat frame;
    std::string target;
    Condition condition = Condition::Clean;
};

struct Asked {
    std::vector<double> milliseconds;
    std::vector<std::string> named;  // "" for nothing
};

Asked Ask(benchmark::State& state, const std::vector<Query>& queries) {
    const auto& collection = *Collection().collection;
    Asked asked;
    std::size_t next = 0;
    for (auto _ : state) {
        const Query& query = queries[next++ % queries.size()];
        const double start = cloud_bench::ThreadMilliseconds();
        const auto match = collection.Recognise(query.frame);
        benchmark::DoNotOptimize(match);
        asked.milliseconds.push_back(cloud_bench::ThreadMilliseconds() - start);
        if (asked.named.size() < queries.size())
            asked.named.push_back(match ? match->page->target : "");
    }
    state.counters["p95_ms"] = cloud_bench::Percentile(asked.milliseconds, 0.95);
    state.counters["build_s"] = Collection().build_seconds;
    cloud_bench::AddMemoryCounters(state, collection);
    return asked;
}

void RealCloudRecall(benchmark::State& state) {
    const RealCollection& real = Collection();
    const double area = static_cast<double>(state.range(0)) / 100.0;
    std::mt19937 rng(static_cast<std::uint32_t>(state.range(0)) * 7919u + 1u);
    std::vector<Query> queries;
    for (int v = 0; v < kViews; ++v) {
        const RealPage& page =
            real.pages[(static_cast<std::size_t>(v) * 7919u + 13u) % real.pages.size()];
        const Condition condition = lumora::feed::kConditions[static_cast<std::size_t>(v) %
                                                              lumora::feed::kConditions.size()];
        queries.push_back({QueryOf(real, page, condition, area, rng), page.id, condition});
    }
    const Asked asked = Ask(state, queries);
    std::map<std::string, std::array<int, 2>> by_condition;  // right, asked
    int right = 0;
    int wrong = 0;
    for (std::size_t q = 0; q < asked.named.size(); ++q) {
        const bool found = asked.named[q] == queries[q].target;
        right += found;
        wrong += !found && !asked.named[q].empty();
        auto& cell = by_condition[lumora::feed::NameOf(queries[q].condition)];
        cell[0] += found;
        ++cell[1];
    }
    const auto counted = static_cast<double>(asked.named.size());
    state.counters["recall"] = right / counted;
    state.counters["wrong"] = wrong;
    for (const auto& [name, cell] : by_condition)
        state.counters[name] = static_cast<double>(cell[0]) / cell[1];
}
BENCHMARK(RealCloudRecall)
    ->Arg(5)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kViews);

void RealCloudHeldOut(benchmark::State& state) {
    const RealCollection& real = Collection();
    std::mt19937 rng(4242);
    std::vector<Query> queries;
    constexpr std::array kAreas = {0.10, 0.25, 0.50};
    for (int v = 0; v < 2 * kViews; ++v) {
        const RealPage& page = real.held_out[static_cast<std::size_t>(v) % real.held_out.size()];
        const Condition condition = lumora::feed::kConditions[static_cast<std::size_t>(v) %
                                                              lumora::feed::kConditions.size()];
        queries.push_back(
            {QueryOf(real, page, condition, kAreas[static_cast<std::size_t>(v) % 3], rng), "",
             condition});
    }
    const Asked asked = Ask(state, queries);
    state.counters["false"] = static_cast<double>(
        std::count_if(asked.named.begin(), asked.named.end(), [](auto& n) { return !n.empty(); }));
    state.counters["views"] = static_cast<double>(asked.named.size());
}
BENCHMARK(RealCloudHeldOut)->Unit(benchmark::kMillisecond)->Iterations(2 * kViews);

}  // namespace

BENCHMARK_MAIN();

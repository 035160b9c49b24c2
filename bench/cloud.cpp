// Cloud recognition at collection scale. A collection of LUMORA_CLOUD_PAGES pages (1,000 by
// default) holds LUMORA_CLOUD_PICTURED of them (all of them by default, at most 10,000) as
// pages made from kBasePictures distinct generated page pictures: every page is a 2 x 2 mosaic
// of crops of four of them, each crop at its own place and scale, some mirrored, with its own
// contrast. The rest are lookalikes made of their features: each a mosaic of the keypoints of
// four quarters of four pictured pages, moved on the page and a few bits of every descriptor
// changed, so that a large collection costs minutes, not hours, to make while every query
// meets pages that share a quarter of its print. Queries are rendered 640 x 480 camera views
// (tilted, noisy) of pictured pages, sent as the app sends them (greyscale JPEG, 480 pixels
// wide).
//
//   BM_Recognise/<percent>: CPU time per query (and "p95_ms", its 95th percentile) for a collection
//   page covering about that
//     share of the frame; counters "recall" (the right page named), "wrong" (another page
//     named) and "share" (the page's measured share of the frame).
//   BM_Negative: views of pages made from pictures outside the collection, and of no page at
//     all; counter "wrong" must stay 0.
//   Counters "build_s" (vocabulary and index, features excluded; 0 when the index was already
//   built), "features_s" (computing the pictured pages' features, 0 when they came from the
//   cache in the build tree), "index_mb" (the index files), "page_kb" (index bytes per page),
//   "rss_mb" (resident memory after the queries, the mapped index pages they touched included)
//   and "peak_mb" (the most it took at any time). Both memory figures are read after the
//   heap's freed pages are given back, so a run that computed the features and one that read
//   them report alike.
//
// Pictured pages' features are cached in <build>/bench-cache, and the built index beside them
// (an instance mapping an index another built); delete them to measure building again.
// Everything before the first query is left out of the timings.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <map>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>

#include "bench/cloud_bench.h"
#include "platform/host/cloud_query.h"
#include "server/cloud/cloud_api.h"
#include "server/cloud/cloud_collection.h"
#include "server/cloud/cloud_feature_cache.h"
#include "server/cloud/grey_picture.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_art.h"

namespace {

constexpr int kPictureWidth = 360;
constexpr int kPictureHeight = 508;
constexpr int kBasePictures = 2000;
constexpr int kBaseWidth = 480;
constexpr int kBaseHeight = 678;
constexpr int kQueries = 100;
constexpr int kBuildThreads = 4;
constexpr double kPrintedWidth = 20.0;

int CollectionSize() {
    const char* text = std::getenv("LUMORA_CLOUD_PAGES");
    return text ? std::max(1, std::atoi(text)) : 1000;
}

int PicturedPages() {
    const char* text = std::getenv("LUMORA_CLOUD_PICTURED");
    const int pictured = text ? std::max(1, std::atoi(text)) : 10000;
    return std::min(CollectionSize(), pictured);
}

// The base pictures, made on first use (grey).
class BasePictures {
  public:
    const cv::Mat& Get(const std::string& seed) {
        std::lock_guard lock(mutex_);
        auto& picture = pictures_[seed];
        if (picture.empty()) {
            cv::cvtColor(lumora::feed::MakePageArt(seed, kBaseWidth, kBaseHeight), picture,
                         cv::COLOR_BGR2GRAY);
        }
        return picture;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        pictures_.clear();
    }

  private:
    std::mutex mutex_;
    std::map<std::string, cv::Mat> pictures_;
};

// Page `number` of a collection made from the pictures named "<family>-<n>".
cv::Mat MosaicPage(BasePictures& bases, const std::string& family, int number) {
    std::mt19937 rng(static_cast<std::uint32_t>(number) * 2654435761u + 17u);
    cv::Mat page(kPictureHeight, kPictureWidth, CV_8U);
    const cv::Size tile(kPictureWidth / 2, kPictureHeight / 2);
    for (int k = 0; k < 4; ++k) {
        const int base = static_cast<int>(rng() % kBasePictures);
        const cv::Mat& picture = bases.Get(family + "-" + std::to_string(base));
        const double scale = std::uniform_real_distribution<double>(0.8, 1.25)(rng);
        const int crop_w = std::min(picture.cols, static_cast<int>(picture.cols / 2 * scale));
        const int crop_h = std::min(picture.rows, crop_w * tile.height / tile.width);
        const int x = static_cast<int>(rng() % static_cast<unsigned>(picture.cols - crop_w + 1));
        const int y = static_cast<int>(rng() % static_cast<unsigned>(picture.rows - crop_h + 1));
        cv::Mat part;
        cv::resize(picture(cv::Rect(x, y, crop_w, crop_h)), part, tile, 0, 0, cv::INTER_AREA);
        if (rng() % 2)
            cv::flip(part, part, 1);
        const double gain = std::uniform_real_distribution<double>(0.8, 1.1)(rng);
        const double offset = std::uniform_real_distribution<double>(-15, 15)(rng);
        part.convertTo(part, CV_8U, gain, offset);
        part.copyTo(
            page(cv::Rect((k % 2) * tile.width, (k / 2) * tile.height, tile.width, tile.height)));
    }
    return page;
}

std::string PageName(int number) {
    return "page-" + std::to_string(number);
}

// --- The features cache in the build tree ----------------------------------------------------

std::filesystem::path FeatureCacheFile(int pages) {
    return std::filesystem::path(LUMORA_BINARY_DIR) / "bench-cache" /
           ("cloud-" + std::to_string(pages) + "-" +
            std::to_string(server::CloudCollection::kPageFeatures) + "-" +
            std::to_string(server::CloudCollection::kKeptFeatures) + "-v4.bin");
}

bool ReadFeatures(const std::filesystem::path& file, std::vector<vision::CompactFeatures>& all) {
    std::ifstream in(file, std::ios::binary);
    std::uint32_t count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count) || count != all.size())
        return false;
    for (auto& page : all) {
        std::uint32_t n = 0;
        if (!in.read(reinterpret_cast<char*>(&n), sizeof n) || n > 100000)
            return false;
        page.points.resize(n);
        page.shapes.resize(n);
        page.descriptors.resize(n);
        in.read(reinterpret_cast<char*>(page.points.data()),
                static_cast<std::streamsize>(n * sizeof(cv::Point2f)));
        in.read(reinterpret_cast<char*>(page.shapes.data()),
                static_cast<std::streamsize>(n * sizeof(vision::PointShape)));
        in.read(reinterpret_cast<char*>(page.descriptors.data()),
                static_cast<std::streamsize>(n * sizeof(vision::Descriptor)));
    }
    return static_cast<bool>(in);
}

void WriteFeatures(const std::filesystem::path& file,
                   const std::vector<vision::CompactFeatures>& all) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file.string() + ".part", std::ios::binary | std::ios::trunc);
    const auto count = static_cast<std::uint32_t>(all.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (const auto& page : all) {
        const auto n = static_cast<std::uint32_t>(page.points.size());
        out.write(reinterpret_cast<const char*>(&n), sizeof n);
        out.write(reinterpret_cast<const char*>(page.points.data()),
                  static_cast<std::streamsize>(n * sizeof(cv::Point2f)));
        out.write(reinterpret_cast<const char*>(page.shapes.data()),
                  static_cast<std::streamsize>(n * sizeof(vision::PointShape)));
        out.write(reinterpret_cast<const char*>(page.descriptors.data()),
                  static_cast<std::streamsize>(n * sizeof(vision::Descriptor)));
    }
    out.close();
    std::filesystem::rename(file.string() + ".part", file);
}

// --- The collection ------------------------------------------------------------------------

struct Built {
    std::unique_ptr<server::CloudCollection> collection;
    BasePictures bases;
    double features_seconds = 0;
    double build_seconds = 0;
};

std::vector<vision::CompactFeatures> ComputeFeatures(BasePictures& bases, int count) {
    std::vector<vision::CompactFeatures> all(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kBuildThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                all[static_cast<std::size_t>(i)] =
                    server::CloudCollection::PageFeaturesOf(MosaicPage(bases, "base", i));
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    return all;
}

std::filesystem::path IndexFolder(int pages, int pictured) {
    return std::filesystem::path(LUMORA_BINARY_DIR) / "bench-cache" /
           ("cloud-index-" + std::to_string(pages) + "-" + std::to_string(pictured) + "-" +
            std::to_string(server::CloudCollection::kKeptFeatures) + "-v4");
}

Built& Collection() {
    static const std::unique_ptr<Built> built = [] {
        auto b = std::make_unique<Built>();
        const int count = CollectionSize();
        const int pictured = PicturedPages();
        const auto folder = IndexFolder(count, pictured);
        auto vocabulary = server::ReadVocabulary(folder / "vocabulary.bin");
        if (!vocabulary) {
            std::vector<vision::CompactFeatures> features(static_cast<std::size_t>(pictured));
            const auto cache = FeatureCacheFile(pictured);
            if (!ReadFeatures(cache, features)) {
                const auto start = std::chrono::steady_clock::now();
                features = ComputeFeatures(b->bases, pictured);
                b->features_seconds = cloud_bench::Seconds(start);
                WriteFeatures(cache, features);
                b->bases.Clear();  // the queries need only a few of them again
            }
            const auto start = std::chrono::steady_clock::now();
            cloud_bench::Pictured pictured_pages{
                std::move(features), std::vector<cv::Size>(static_cast<std::size_t>(pictured),
                                                           {kPictureWidth, kPictureHeight})};
            cloud_bench::BuildIndex(folder, pictured_pages, count, PageName);
            b->build_seconds = cloud_bench::Seconds(start);
            vocabulary = server::ReadVocabulary(folder / "vocabulary.bin");
        }
        std::vector<server::CloudPage> pages;
        for (int i = 0; i < count; ++i) {
            pages.push_back({.target = PageName(i),
                             .metadata = "",
                             .width = 0.2,
                             .picture = PageName(i) + ".jpg",
                             .picture_size = {kPictureWidth, kPictureHeight}});
        }
        b->collection = std::make_unique<server::CloudCollection>(
            std::move(pages), vision::SegmentedIndex::Open(folder, vocabulary->vocabulary));
        return b;
    }();
    return *built;
}

void AddCollectionCounters(benchmark::State& state) {
    const Built& built = Collection();
    state.counters["build_s"] = built.build_seconds;
    state.counters["features_s"] = built.features_seconds;
    cloud_bench::AddMemoryCounters(state, *built.collection);
}

// --- Queries -------------------------------------------------------------------------------

// The distance at which a page of the printed width covers `share` of the frame, face on.
double DistanceForShare(const lumora::feed::FeedScript& script, double height, double share) {
    const double tan_half = std::tan(script.vertical_fov / 2 * CV_PI / 180);
    const double aspect = static_cast<double>(script.width) / script.height;
    return std::sqrt(kPrintedWidth * height / (share * 4 * tan_half * tan_half * aspect));
}

struct Query {
    std::string target;  // "" for a negative
    cv::Mat frame;
    double share = 0;
};

// The frame the service receives for a view of `picture` (none: the background alone).
Query QueryOf(const cv::Mat& picture, double share, int variant) {
    lumora::feed::FeedScript script;
    script.seconds = 0.1;
    script.seed = static_cast<std::uint32_t>(variant + 1);
    Query query;
    if (!picture.empty()) {
        lumora::feed::FeedPage page;
        page.name = "page";
        cv::cvtColor(picture, page.picture, cv::COLOR_GRAY2BGR);
        page.width = kPrintedWidth;
        page.height = kPrintedWidth * picture.rows / picture.cols;
        const double distance = DistanceForShare(script, page.height, share);
        const double yaw = (variant % 5 - 2) * 8.0;
        const double pitch = (variant % 3 - 1) * 10.0;
        const double x = (variant % 4 - 1.5) * distance * 0.05;
        const double roll = variant * 7.0 - 20;
        page.keys = {{0, x, 0, distance, yaw, pitch, roll}, {1, x, 0, distance, yaw, pitch, roll}};
        script.pages = {page};
    }
    const auto rendered = lumora::feed::FeedRenderer(script).Render(0);
    if (!rendered.truth.empty()) {
        std::vector<cv::Point2f> quad;
        for (const auto& corner : rendered.truth.front().corners)
            quad.emplace_back(static_cast<float>(corner[0]), static_cast<float>(corner[1]));
        query.share = cv::contourArea(quad) / (script.width * script.height);
    }
    cv::Mat grey;
    cv::cvtColor(rendered.image, grey, cv::COLOR_BGR2GRAY);
    const std::string jpeg = platform::EncodeCloudQuery(grey);
    // As the server reads it.
    query.frame = server::DecodeGreyJpeg(jpeg, server::CloudApi::kMaxQuerySide);
    return query;
}

void RunQueries(benchmark::State& state, const std::vector<Query>& queries) {
    const auto& collection = *Collection().collection;
    int asked = 0;
    int right = 0;
    int wrong = 0;
    double share = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const Query& query = queries[static_cast<std::size_t>(asked % kQueries)];
        const double start = cloud_bench::ThreadMilliseconds();
        const auto match = collection.Recognise(query.frame);
        benchmark::DoNotOptimize(match);
        times.push_back(cloud_bench::ThreadMilliseconds() - start);
        if (asked < kQueries) {
            right += match && match->page->target == query.target;
            wrong += match && match->page->target != query.target;
            share += query.share;
        }
        ++asked;
    }
    const int counted = std::min(asked, kQueries);
    AddCollectionCounters(state);
    state.counters["recall"] = counted ? static_cast<double>(right) / counted : 0;
    state.counters["wrong"] = wrong;
    state.counters["share"] = counted ? share / counted : 0;
    state.counters["p95_ms"] = cloud_bench::Percentile(times, 0.95);
}

void BM_Recognise(benchmark::State& state) {
    Built& built = Collection();
    const double share = static_cast<double>(state.range(0)) / 100.0;
    std::vector<Query> queries;
    for (int i = 0; i < kQueries; ++i) {
        const int number = (i * 7919 + 13) % PicturedPages();
        Query query = QueryOf(MosaicPage(built.bases, "base", number), share, i);
        query.target = PageName(number);
        queries.push_back(std::move(query));
    }
    RunQueries(state, queries);
}
BENCHMARK(BM_Recognise)
    ->Arg(50)
    ->Arg(25)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kQueries);

void BM_Negative(benchmark::State& state) {
    Built& built = Collection();
    std::vector<Query> queries;
    for (int i = 0; i < kQueries; ++i) {
        cv::Mat picture;
        if (i % 4 == 1) {  // a mosaic of pictures the collection never saw
            picture = MosaicPage(built.bases, "stranger", i);
        } else if (i % 4 != 3) {  // a whole page nobody registered
            cv::cvtColor(lumora::feed::MakePageArt("unregistered-" + std::to_string(i),
                                                   kPictureWidth, kPictureHeight),
                         picture, cv::COLOR_BGR2GRAY);
        }
        queries.push_back(QueryOf(picture, i % 2 ? 0.25 : 0.5, i));
    }
    RunQueries(state, queries);
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->Iterations(kQueries);

}  // namespace

BENCHMARK_MAIN();

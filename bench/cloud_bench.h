#pragma once
// What the cloud benches share: a query's CPU time, memory read the same way on every run,
// and a collection's index written from pages' features, grown to any size with lookalikes.
//
// A lookalike is made of the features of pictured pages: four quarters of four of them, each
// moved to its own quarter of the page and every descriptor with up to 6 of its bits changed,
// so that a large collection costs minutes, not hours, to make while every query meets pages
// that share a quarter of its print.

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "server/cloud/cloud_collection.h"
#include "server/cloud/cloud_feature_cache.h"
#include "vision/segmented_index.h"

namespace cloud_bench {

// This thread's CPU time, in milliseconds: a query's cost whatever else the machine runs.
inline double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's resident memory ("VmRSS") or its peak ("VmHWM"), in MB, once the heap has
// given back what it holds free, so a run that computed features and one that read them
// report alike.
inline double ResidentMegabytes(const std::string& key) {
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    }
    return 0;
}

inline double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

struct Pictured {
    std::vector<vision::CompactFeatures> features;
    std::vector<cv::Size> pictures;
};

// Lookalike page `number`, in the picture size of its first quarter's page.
inline vision::SegmentPage Lookalike(const Pictured& pictured, int number, std::string name) {
    std::mt19937 rng(static_cast<std::uint32_t>(number) * 2246822519u + 3u);
    vision::SegmentPage page;
    page.name = std::move(name);
    for (int k = 0; k < 4; ++k) {
        const std::size_t source = rng() % pictured.features.size();
        const auto& from = pictured.features[source];
        const cv::Size size = pictured.pictures[source];
        if (k == 0)
            page.picture = size;
        const float sx = static_cast<float>(page.picture.width) / static_cast<float>(size.width);
        const float sy = static_cast<float>(page.picture.height) / static_cast<float>(size.height);
        const int quarter = static_cast<int>(rng() % 4);
        const float half_w = static_cast<float>(page.picture.width) / 2;
        const float half_h = static_cast<float>(page.picture.height) / 2;
        const cv::Point2f shift(static_cast<float>(k % 2 - quarter % 2) * half_w,
                                static_cast<float>(k / 2 - quarter / 2) * half_h);
        for (std::size_t i = 0; i < from.points.size(); ++i) {
            const cv::Point2f p(from.points[i].x * sx, from.points[i].y * sy);
            if ((p.x >= half_w) != (quarter % 2 == 1) || (p.y >= half_h) != (quarter / 2 == 1))
                continue;
            vision::Descriptor d = from.descriptors[i];
            for (int flips = static_cast<int>(rng() % 7); flips > 0; --flips) {
                const unsigned bit = rng() % 256;
                d[bit / 8] = static_cast<std::uint8_t>(d[bit / 8] ^ (1u << (bit % 8)));
            }
            page.features.points.push_back(p + shift);
            page.features.shapes.push_back(from.shapes[i]);
            page.features.descriptors.push_back(d);
        }
    }
    return page;
}

// Trains the vocabulary on the pictured pages and writes `count` pages into the index folder
// (the pictured ones first, then lookalikes), a segment at a time.
inline void BuildIndex(const std::filesystem::path& folder, const Pictured& pictured, int count,
                       const std::function<std::string(int)>& name_of) {
    std::filesystem::remove_all(folder);
    std::vector<const std::vector<vision::Descriptor>*> descriptors;
    for (const auto& page : pictured.features)
        descriptors.push_back(&page.descriptors);
    const auto vocabulary = server::CloudCollection::TrainVocabulary(descriptors);
    std::filesystem::create_directories(folder);
    server::WriteVocabulary(folder / "vocabulary.bin", vocabulary, count);
    const auto segment = static_cast<int>(vision::IndexSegment::kMaxPages);
    const auto real = static_cast<int>(pictured.features.size());
    for (int from = 0; from < count; from += segment) {
        std::vector<vision::SegmentPage> batch;
        for (int i = from; i < std::min(count, from + segment); ++i) {
            if (i < real) {
                const auto at = static_cast<std::size_t>(i);
                batch.push_back({name_of(i), pictured.pictures[at], pictured.features[at]});
            } else {
                batch.push_back(Lookalike(pictured, i, name_of(i)));
            }
        }
        vision::SegmentedIndex::Add(folder, *vocabulary, std::move(batch));
    }
}

// The collection's size and memory: "index_mb" (its files), "page_kb" (index bytes a page),
// "rss_mb" (resident now, the mapped index pages touched so far included), "peak_mb".
template <typename State>
void AddMemoryCounters(State& state, const server::CloudCollection& collection) {
    const double index_bytes = static_cast<double>(collection.IndexBytes());
    state.counters["pages"] = collection.Size();
    state.counters["index_mb"] = index_bytes / 1e6;
    state.counters["page_kb"] = index_bytes / 1e3 / std::max(1, collection.Size());
    state.counters["rss_mb"] = ResidentMegabytes("VmRSS");
    state.counters["peak_mb"] = ResidentMegabytes("VmHWM");
}

}  // namespace cloud_bench

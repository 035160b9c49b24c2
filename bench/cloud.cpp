// Cloud recognition at collection scale: a collection of generated printed-looking pages
// (LUMORA_CLOUD_PAGES, 1,000 by default), queried with rendered 640 x 480 camera views.
//
//   BM_Recognise/<distance>: time per query for a collection page seen at that distance
//     (36: the page covers about a quarter of the frame, 56: about a tenth, tilted a little);
//     counters "recall" (the right page named) and "wrong" (another page named).
//   BM_Negative: frames of pages outside the collection; counter "wrong" must stay 0.
//
// Pages are built once per run (their features computed then), which the timings leave out.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/host/cloud_query.h"
#include "platform/host/vision/page_features.h"
#include "server/cloud_collection.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_art.h"

namespace {

constexpr int kPictureWidth = 360;
constexpr int kPictureHeight = 508;
constexpr int kQueries = 40;

int CollectionSize() {
    const char* text = std::getenv("LUMORA_CLOUD_PAGES");
    return text ? std::max(1, std::atoi(text)) : 1000;
}

cv::Mat PagePicture(const std::string& seed) {
    cv::Mat grey;
    cv::cvtColor(lumora::feed::MakePageArt(seed, kPictureWidth, kPictureHeight), grey,
                 cv::COLOR_BGR2GRAY);
    return grey;
}

const server::CloudCollection& Collection() {
    static const std::unique_ptr<server::CloudCollection> collection = [] {
        std::vector<server::CloudPage> pages;
        for (int i = 0; i < CollectionSize(); ++i) {
            server::CloudPage page;
            page.target = "page-" + std::to_string(i);
            page.width = 0.2;
            const cv::Mat picture = PagePicture(page.target);
            page.picture_size = picture.size();
            page.features = platform::vision::ExtractPageFeatures(picture);
            pages.push_back(std::move(page));
        }
        return std::make_unique<server::CloudCollection>(std::move(pages));
    }();
    return *collection;
}

// The query the app would send for a view of `seed`'s page at `distance`, decoded again.
cv::Mat QueryFrame(const std::string& seed, double distance, int variant) {
    lumora::feed::FeedScript script;
    script.seconds = 0.1;
    script.seed = static_cast<std::uint32_t>(variant + 1);
    lumora::feed::FeedPage page;
    page.name = seed;
    page.picture = lumora::feed::MakePageArt(seed, kPictureWidth, kPictureHeight);
    page.height = 20.0 * kPictureHeight / kPictureWidth;
    const double yaw = (variant % 5 - 2) * 8.0;
    const double pitch = (variant % 3 - 1) * 10.0;
    const double x = (variant % 4 - 1.5) * 3.0;
    page.keys = {{0, x, 0, distance, yaw, pitch, variant * 7.0 - 20},
                 {1, x, 0, distance, yaw, pitch, variant * 7.0 - 20}};
    script.pages = {page};
    cv::Mat grey;
    cv::cvtColor(lumora::feed::FeedRenderer(script).Render(0).image, grey, cv::COLOR_BGR2GRAY);
    const std::string jpeg = platform::EncodeCloudQuery(grey);
    return cv::imdecode(std::vector<unsigned char>(jpeg.begin(), jpeg.end()), cv::IMREAD_GRAYSCALE);
}

void BM_Recognise(benchmark::State& state) {
    const auto& collection = Collection();
    const double distance = static_cast<double>(state.range(0));
    std::vector<std::pair<std::string, cv::Mat>> queries;
    for (int i = 0; i < kQueries; ++i) {
        const std::string target = "page-" + std::to_string((i * 7919) % collection.Size());
        queries.emplace_back(target, QueryFrame(target, distance, i));
    }
    int asked = 0;
    int right = 0;
    int wrong = 0;
    for (auto _ : state) {
        const auto& [target, frame] = queries[static_cast<std::size_t>(asked % kQueries)];
        const auto match = collection.Recognise(frame);
        benchmark::DoNotOptimize(match);
        if (asked < kQueries) {
            right += match && match->page->target == target;
            wrong += match && match->page->target != target;
        }
        ++asked;
    }
    const int counted = std::min(asked, kQueries);
    state.counters["pages"] = collection.Size();
    state.counters["recall"] = counted ? static_cast<double>(right) / counted : 0;
    state.counters["wrong"] = wrong;
}
BENCHMARK(BM_Recognise)->Arg(36)->Arg(56)->Unit(benchmark::kMillisecond)->Iterations(kQueries);

void BM_Negative(benchmark::State& state) {
    const auto& collection = Collection();
    std::vector<cv::Mat> queries;
    for (int i = 0; i < kQueries; ++i)
        queries.push_back(QueryFrame("stranger-" + std::to_string(i), 40, i));
    int asked = 0;
    int wrong = 0;
    for (auto _ : state) {
        const auto match =
            collection.Recognise(queries[static_cast<std::size_t>(asked % kQueries)]);
        wrong += match.has_value() && asked < kQueries;
        ++asked;
    }
    state.counters["pages"] = collection.Size();
    state.counters["wrong"] = wrong;
}
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->Iterations(kQueries);

}  // namespace

BENCHMARK_MAIN();

/*
 * Builds matching fixtures from page numbers: PageName ties together the picture in memory, the
 * target in the database on disk, the page in a feed and the tracker's status changes. Pages
 * serves benches that call the detector directly, while TrackerRig loads the folder from
 * WriteDatabase into a whole tracker. HeldPage shows page 0, so its script suits any rig or page
 * set with at least one page.
 */
#pragma once
// Generated printed pages (tools/feed's page art) for the vision benches on generated pages:
// the tracker's pages with their features and index, made once per database size; feed
// pages showing them; a device database of them; the vision tracker over them with the
// camera on; a page held in front of the camera, wobbling.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "engine/subscription.h"
#include "platform/host/vision_ar_tracker.h"
#include "platform/host/vision_pages.h"
#include "platform/sim/sim_ar_tracker.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/page_database.h"
#include "vision/page_index.h"

namespace bench_vision {

namespace fs = std::filesystem;
using lumora::feed::FeedPage;
using lumora::feed::FeedScript;
using lumora::feed::PageKey;

// The ratio of 1.414 is also that of the 360 x 509 pictures, so a picture fills its page without
// being stretched.
constexpr double kPageWidth = 20.0;
constexpr double kPageHeight = 28.28;

inline std::string PageName(int i) {
    return "bench_page_" + std::to_string(i);
}

// Pages as the tracker holds them, with their features, made once per size.
struct PageSet {
    // Owns the features that detector points to, so a detector entry is valid only as long as its
    // page lives here.
    std::vector<std::shared_ptr<platform::VisionPage>> pages;
    std::vector<vision::DetectorPage> detector;
    vision::PageIndex index;
};

// The set is made on the first call for a count and kept until the process ends, so the reference
// may be held. Extracting the features is the slow part; call this before any timing starts.
inline const PageSet& Pages(int count) {
    static std::map<int, std::unique_ptr<PageSet>> made;
    auto& set = made[count];
    if (set)
        return *set;
    set = std::make_unique<PageSet>();
    std::vector<const vision::PageFeatures*> features;
    for (int i = 0; i < count; ++i) {
        auto page = std::make_shared<platform::VisionPage>();
        page->name = PageName(i);
        page->picture = lumora::feed::PagePicture(page->name, 360, 509);
        page->model.picture = page->picture.size();
        page->model.width = static_cast<float>(kPageWidth);
        page->model.height = static_cast<float>(kPageHeight);
        page->features = vision::ExtractPageFeatures(page->picture);
        set->pages.push_back(page);
    }
    // The index and the detector's list are filled in the same order, so position i means the same
    // page in both. The pointers stay good because each page is allocated on its own and does not
    // move when the vector grows.
    for (const auto& page : set->pages) {
        set->detector.push_back({&page->features, page->model});
        features.push_back(&page->features);
    }
    set->index.Build(features);
    return *set;
}

inline std::vector<cv::Mat> PicturesOf(const PageSet& set) {
    std::vector<cv::Mat> pictures;
    for (const auto& page : set.pages)
        pictures.push_back(page->picture);
    return pictures;
}

inline FeedPage BenchPage(int i, std::vector<PageKey> keys) {
    FeedPage page;
    page.name = PageName(i);
    // Pages(1) holds page 0 alone, so only that page reuses a ready picture; any other is drawn
    // again from its name at the same size.
    page.picture = Pages(1).pages.size() > static_cast<std::size_t>(i)
                       ? Pages(1).pages[static_cast<std::size_t>(i)]->picture
                       : lumora::feed::PagePicture(page.name, 360, 509);
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.keys = std::move(keys);
    return page;
}

// A database folder with the first `count` bench pages, for the full tracker.
inline fs::path WriteDatabase(int count) {
    const fs::path folder =
        fs::temp_directory_path() / ("lumora_bench_vision_" + std::to_string(count));
    // A database left by an earlier run is used as it is. After a change to the page art or the
    // writer, delete the folder to get a new one.
    if (fs::exists(folder / "DeviceData.xml"))
        return folder / "DeviceData.xml";
    fs::create_directories(folder);
    std::vector<devdb::DeviceTarget> targets;
    for (int i = 0; i < count; ++i)
        targets.push_back(lumora::feed::PageTarget(PageName(i)));
    devdb::WriteDeviceDatabase(targets, folder / "DeviceData");
    return folder / "DeviceData.xml";
}

struct TrackerRig {
    // The caller moves this clock on; the tracker reads it through this, as the status callbacks
    // reach changes, so a rig must stay where it was built. The subscriptions come last and so are
    // destroyed first, while changes and the tracker still exist.
    double now = 0;
    platform::SimArTracker scripted;
    platform::VisionArTracker tracker{scripted.State(), [this] { return now; }};
    std::vector<platform::TargetStatusChange> changes;
    std::vector<engine::Subscription> subscriptions;

    explicit TrackerRig(int pages) {
        tracker.InitializeRuntime();
        scripted.Pump();
        tracker.EnableCamera();
        const auto load = tracker.LoadDataset(WriteDatabase(pages));
        tracker.ActivateDataset(load.dataset);
        for (int i = 0; i < pages; ++i) {
            subscriptions.push_back(tracker.SubscribeStatus(
                PageName(i),
                [this](const platform::TargetStatusChange& c) { changes.push_back(c); }));
        }
    }
};

// Moves page 0 out and back, ending in the pose it began with. A wobble of 1 puts it halfway
// through at x 1, y 0.5 and distance 41.5, turned by 8, 4 and 3 degrees; 0 holds it still.
inline FeedScript HeldPage(int width, int height, double seconds, double wobble) {
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = seconds;
    script.pages.push_back(BenchPage(
        0, {{0, 0, 0, 42, 0, 0, 0},
            {seconds / 2, wobble, wobble / 2, 42 - wobble / 2, 8 * wobble, 4 * wobble, 3 * wobble},
            {seconds, 0, 0, 42, 0, 0, 0}}));
    return script;
}

}  // namespace bench_vision

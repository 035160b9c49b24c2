#pragma once
// The tenant's cloud collection: pages the app recognises through the content server rather
// than from a device database. Each page is a pair in the content folder's "cloud" folder:
//
//   cloud/<target>.json  {"picture": "<target>.jpg", "metadata": "video|...", "width": 0.21}
//   cloud/<target>.jpg   (or .png) its reference picture
//
// At start every picture's features (the tracker's own, platform/host/vision) are read from
// the data folder's cache (<data>/cloud-features/<target>.yml.gz, keyed by the picture's
// SHA-256) or computed and written there, then all pages go into one index over binary
// descriptors, so a query's cost grows far slower than the collection. Recognise verifies the
// index's few best candidates geometrically and answers the page with the most agreeing
// matches, or nothing.
//
// Thread-safe after construction: queries take turns on the index (its search is not
// documented as safe to share).

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/host/vision/page_detector.h"
#include "platform/host/vision/page_features.h"
#include "platform/host/vision/page_index.h"

namespace server {

struct CloudPage {
    std::string target;
    std::string metadata;   // placeholders expanded
    double width = 0;       // printed width, scene units
    std::string picture;    // file name inside "cloud"
    cv::Size picture_size;  // pixels
    platform::vision::PageFeatures features;
};

struct CloudMatch {
    const CloudPage* page = nullptr;
    int inliers = 0;
};

struct CloudLoadReport {
    int pages = 0;
    int computed = 0;  // features computed at this start (the others came from the cache)
};

class CloudCollection {
  public:
    // A collection of no pages (the content folder has no "cloud" folder).
    CloudCollection() = default;
    // Reads pages from the content folder's "cloud" folder. `metadata_expand` turns the
    // placeholders in a page's metadata into the running server's URLs. Throws
    // std::runtime_error naming the page when a description or picture cannot be read.
    static std::unique_ptr<CloudCollection> Load(
        const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
        const std::function<std::string(std::string)>& expand, CloudLoadReport* report = nullptr);
    // From pages already in memory (benchmarks).
    explicit CloudCollection(std::vector<CloudPage> pages);

    int Size() const { return static_cast<int>(pages_.size()); }

    // The page an 8-bit grey frame shows, or nothing.
    std::optional<CloudMatch> Recognise(const cv::Mat& grey_frame) const;

  private:
    void BuildIndex();

    std::vector<CloudPage> pages_;
    std::vector<platform::vision::DetectorPage> detector_pages_;
    platform::vision::PageIndex index_;
    mutable std::mutex index_mutex_;
};

}  // namespace server

#pragma once
// The tenant's cloud collection: pages the app recognises through the content server rather
// than from a device database. Each page is a pair in the content folder's "cloud" folder:
//
//   cloud/<target>.json  {"picture": "<target>.jpg", "metadata": "video|...", "width": 0.21}
//   cloud/<target>.jpg   (or .png) its reference picture
//
// At start every page is looked up in the collection's index (vision/segmented_index.h), a
// folder of memory-mapped segments under one vocabulary, by its target and the digest of its
// picture. Only pages the index lacks (new or with a renewed picture) have their features read
// from the data folder's cache (server/cloud/cloud_feature_cache.h) or computed, and they join
// the index as a new segment; pages gone from the folder are left out of the answers. Several
// instances may share one index folder (on the shared content folder): a lock on it lets one
// add what is missing while the others wait, and then all map the same files.
//
// A frame's keypoints are found octave by octave (vision/query_features.h), at the scales the
// pages' kept keypoints are seen at. A query scores only the pages that share its words, so its
// cost grows far slower than the collection. Recognise then matches descriptors with the
// kVerifiedCandidates best pages, keeps the matches that agree on the page's turn and scale, and
// fits a RANSAC homography to the kFittedCandidates with the most of them. A fit that explains
// most of its matches places the whole page, so the page's other kept keypoints are matched
// again where it puts them and the page fitted again (a distant page meets few of its keypoints
// by descriptor alone). The page answered has at least kMinInliers agreeing points and
// kRunnerUpMargin times those of any other page fitted to the frame; otherwise nothing is.
//
// The vocabulary is trained once on a sample of the collection's features and kept in the
// index folder; a collection grown past kRetrainGrowth times the pages it was trained on gets
// a new one, and its index is built again.
//
// Thread-safe after construction: the index is read-only, so any number of server workers may
// recognise at once.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/segmented_index.h"
#include "vision/word_index.h"

namespace server {

struct CloudPage {
    std::string target;
    std::string metadata;   // placeholders expanded
    double width = 0;       // printed width, scene units
    std::string picture;    // file name inside "cloud"
    cv::Size picture_size;  // pixels
};

struct CloudMatch {
    const CloudPage* page = nullptr;
    int inliers = 0;
};

struct CloudLoadReport {
    int pages = 0;
    int computed = 0;  // features computed at this start (the others came from the cache)
    int indexed = 0;   // pages added to the index at this start
    bool vocabulary_trained = false;
};

class CloudCollection {
  public:
    static constexpr int kPageFeatures = 400;  // found; those of the finest octave dropped
    // Keypoints of the finest octave are at most this large (pixels at the features' scale).
    static constexpr double kCoarsestFineSize = 58;
    // Of the coarser ones, the strongest this many are kept: a million pages in 8 GB.
    static constexpr int kKeptFeatures = 170;
    static constexpr int kFrameFeatures = 2000;  // shared among the frame's octaves
    // A frame with fewer pixels across shows no page: its feature pyramid would have no rows.
    static constexpr int kMinFrameSide = 32;
    static constexpr int kVerifiedCandidates = 300;  // matched and re-ranked
    static constexpr int kFittedCandidates = 4;      // of those, given a homography
    // A candidate is fitted with at least kMinAgreeing agreeing matches; its first fit must
    // explain kMinFitInliers of them and kExplainedShare (or, when the page then shows
    // kClearInliers, kLooseShare), and the page kMinInliers once its keypoints are matched again
    // where the fit puts them.
    static constexpr int kMinAgreeing = 7;
    static constexpr int kMinFitInliers = 8;
    static constexpr int kMinInliers = 25;
    static constexpr double kExplainedShare = 0.6;
    static constexpr double kLooseShare = 0.45;
    static constexpr int kClearInliers = 40;
    // The page named explains this many times the points of any other that passes.
    static constexpr double kRunnerUpMargin = 1.25;
    static constexpr int kRetrainGrowth = 4;
    static constexpr std::size_t kVocabularySample = 400000;  // descriptors
    static constexpr const char* kIndexFolder = "index";      // in the cache folder

    // A collection of no pages (the content folder has no "cloud" folder).
    CloudCollection() = default;
    // Reads pages from the content folder's "cloud" folder. `metadata_expand` turns the
    // placeholders in a page's metadata into the running server's URLs. The index lives in
    // `index_dir` ("" = <cache_dir>/index). Throws std::runtime_error naming the page when a
    // description or picture cannot be read.
    static std::unique_ptr<CloudCollection> Load(
        const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
        const std::function<std::string(std::string)>& expand, CloudLoadReport* report = nullptr,
        const std::filesystem::path& index_dir = {});
    // Pages (named in the index by their target) over an index folder already built for them.
    CloudCollection(std::vector<CloudPage> pages, vision::SegmentedIndex index);

    // A vocabulary trained on an even sample of at most kVocabularySample of the pages'
    // descriptors.
    static std::shared_ptr<const vision::Vocabulary> TrainVocabulary(
        const std::vector<const std::vector<vision::Descriptor>*>& pages);
    // The features a page's picture (8-bit grey) is indexed with.
    static vision::CompactFeatures PageFeaturesOf(const cv::Mat& grey_picture);

    int Size() const { return static_cast<int>(pages_.size()); }
    // The index files' size: what the collection costs on disk and, at most, in the page cache.
    std::size_t IndexBytes() const { return index_ ? index_->FileBytes() : 0; }

    // The page an 8-bit grey frame shows, or nothing (also for a frame below kMinFrameSide).
    std::optional<CloudMatch> Recognise(const cv::Mat& grey_frame) const;

  private:
    // `keys[i]` names pages[i] in the index (none: their targets).
    CloudCollection(std::vector<CloudPage> pages, vision::SegmentedIndex index,
                    const std::vector<std::string>& keys);

    std::vector<CloudPage> pages_;
    std::optional<vision::SegmentedIndex> index_;
    std::vector<std::int32_t> page_of_;  // by index page: its page in pages_, -1 for none
};

}  // namespace server

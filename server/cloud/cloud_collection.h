#pragma once
// The tenant's cloud collection: pages the app recognises through the content server rather
// than from a device database. Each page is a pair in the content folder's "cloud" folder:
//
//   cloud/<target>.json  {"picture": "<target>.jpg", "metadata": "video|...", "width": 0.21}
//   cloud/<target>.jpg   (or .png) its reference picture
//
// At start every picture's features (the tracker's own, vision/) and their words
// are read from the data folder's cache (server/cloud/cloud_feature_cache.h) or computed and stored
// there, and every page goes into a word index (vision/word_index.h): a query
// scores only the pages that share its words, so its cost grows far slower than the
// collection. Recognise then matches descriptors with the kVerifiedCandidates best pages,
// keeps the matches that agree on the page's turn and scale, fits a RANSAC homography to the
// kFittedCandidates with the most of them, and answers the page whose homography explains
// the most (at least kMinInliers, and kExplainedShare of its agreeing matches), or nothing.
//
// The vocabulary is trained once on a sample of the collection's features and kept in the
// cache; a collection grown past kRetrainGrowth times the pages it was trained on gets a new
// one (and every page's words are found again).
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
    bool vocabulary_trained = false;
};

class CloudCollection {
  public:
    static constexpr int kPageFeatures = 400;
    static constexpr int kFrameFeatures = 1500;
    static constexpr int kVerifiedCandidates = 300;  // matched and re-ranked
    static constexpr int kFittedCandidates = 4;      // of those, given a homography
    static constexpr int kMinInliers = 20;
    static constexpr double kExplainedShare = 0.6;
    static constexpr int kRetrainGrowth = 4;
    static constexpr std::size_t kVocabularySample = 400000;  // descriptors

    // A collection of no pages (the content folder has no "cloud" folder).
    CloudCollection() = default;
    // Reads pages from the content folder's "cloud" folder. `metadata_expand` turns the
    // placeholders in a page's metadata into the running server's URLs. Throws
    // std::runtime_error naming the page when a description or picture cannot be read.
    static std::unique_ptr<CloudCollection> Load(
        const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
        const std::function<std::string(std::string)>& expand, CloudLoadReport* report = nullptr);
    // From pages and their features already in memory, in the same order (benchmarks); the
    // features are handed over to the index. Trains a vocabulary when none is given.
    CloudCollection(std::vector<CloudPage> pages, std::vector<vision::CompactFeatures> features,
                    std::shared_ptr<const vision::Vocabulary> vocabulary = nullptr);

    // A vocabulary trained on an even sample of at most kVocabularySample of the pages'
    // descriptors.
    static std::shared_ptr<const vision::Vocabulary> TrainVocabulary(
        const std::vector<const std::vector<vision::Descriptor>*>& pages);
    // The features a page's picture (8-bit grey) is indexed with.
    static vision::CompactFeatures PageFeaturesOf(const cv::Mat& grey_picture);

    int Size() const { return static_cast<int>(pages_.size()); }

    // The page an 8-bit grey frame shows, or nothing.
    std::optional<CloudMatch> Recognise(const cv::Mat& grey_frame) const;

  private:
    std::vector<CloudPage> pages_;
    std::unique_ptr<vision::WordIndex> index_;
};

}  // namespace server

#include "server/cloud/cloud_collection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "server/cloud/cloud_feature_cache.h"
#include "server/cloud/grey_picture.h"
#include "server/content/content_folder.h"
#include "server/net/secrets.h"
#include "vision/page_detector.h"
#include "vision/page_features.h"
#include "vision/query_features.h"
#include "vision/target_geometry.h"

namespace server {

namespace {

constexpr const char* kVocabularyFile = "vocabulary.bin";
constexpr double kReprojectionPixels = 4.0;
// Matches that agree on the page's turn and scale are mostly right, so few rounds find the
// homography; a frame without the page fails them all quickly.
constexpr int kRansacRounds = 500;

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Description {
    CloudPage page;
    std::string digest;  // of the picture's bytes
    std::filesystem::path cache_file;
    std::string key;  // the page's name in the index: its target and its picture's digest
};

Description ReadDescription(const std::filesystem::path& file,
                            const std::filesystem::path& cache_dir,
                            const std::function<std::string(std::string)>& expand) {
    Description described;
    CloudPage& page = described.page;
    page.target = file.stem().string();
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("cloud page '" + page.target + "': " + why);
    };
    if (!ContentFolder::IsSafeName(page.target))
        throw fail("the target name is not a plain file name");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(ReadBytes(file));
        page.picture = json.at("picture").get<std::string>();
        page.metadata = expand(json.value("metadata", std::string()));
        page.width = json.value("width", 0.0);
    } catch (const nlohmann::json::exception& error) {
        throw fail(std::string("bad description: ") + error.what());
    }
    if (!ContentFolder::IsSafeName(page.picture))
        throw fail("the picture is not a plain file name");
    if (page.width <= 0)
        throw fail("the printed width must be positive");
    const std::string bytes = ReadBytes(file.parent_path() / page.picture);
    if (bytes.empty())
        throw fail("cannot read " + page.picture);
    described.digest = Sha256Hex(bytes);
    described.cache_file = cache_dir / (page.target + ".features");
    described.key = page.target + "@" + described.digest.substr(0, 16);
    return described;
}

// The page's features from the cache, or computed from its picture.
CachedPageFeatures FeaturesOf(const std::filesystem::path& cloud_dir, const Description& page,
                              bool& computed) {
    if (auto cached = ReadPageFeatures(page.cache_file, page.digest)) {
        computed = false;
        return std::move(*cached);
    }
    const cv::Mat grey = DecodeGreyPicture(ReadBytes(cloud_dir / page.page.picture));
    if (grey.empty())
        throw std::runtime_error("cloud page '" + page.page.target + "': " + page.page.picture +
                                 " is not a picture");
    computed = true;
    return {grey.size(), CloudCollection::PageFeaturesOf(grey), ""};
}

// Holds the index folder for one instance while it adds what is missing: instances sharing
// the folder take turns, and each then maps what the others wrote.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock the cloud index at " + file.string());
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

void RemoveSegments(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".seg")
            std::filesystem::remove(entry.path());
    }
}

struct ViewFit {
    int inliers = 0;
    cv::Matx33d homography;
};

// The RANSAC homography from picture to frame that explains the most of the matches, when its
// corners make a quad a camera can see.
std::optional<ViewFit> FitView(const std::vector<cv::Point2f>& picture_points,
                               const std::vector<cv::Point2f>& frame_points, cv::Size picture,
                               cv::Size frame) {
    if (picture_points.size() < 4)
        return std::nullopt;
    std::vector<unsigned char> inliers;
    const cv::Mat homography = cv::findHomography(picture_points, frame_points, cv::RANSAC,
                                                  kReprojectionPixels, inliers, kRansacRounds);
    if (homography.empty())
        return std::nullopt;
    const auto w = static_cast<float>(picture.width);
    const auto h = static_cast<float>(picture.height);
    const std::vector<cv::Point2f> corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> seen;
    cv::perspectiveTransform(corners, seen, homography);
    if (!vision::IsPlausibleQuad({seen[0], seen[1], seen[2], seen[3]}, frame))
        return std::nullopt;
    return ViewFit{static_cast<int>(std::count(inliers.begin(), inliers.end(), 1)),
                   cv::Matx33d(homography)};
}

}  // namespace

vision::CompactFeatures CloudCollection::PageFeaturesOf(const cv::Mat& grey_picture) {
    vision::PageFeatures found = vision::ExtractPageFeatures(grey_picture, kPageFeatures);
    // A camera frame sends the page at a fraction of its picture's size: the keypoints of the
    // finest octave are fine print no query resolves, so only the coarser ones are kept.
    const double scale = vision::FeatureScale(grey_picture.size());
    std::vector<int> rows;
    for (std::size_t i = 0; i < found.keypoints.size(); ++i) {
        if (static_cast<double>(found.keypoints[i].size) * scale >= kCoarsestFineSize)
            rows.push_back(static_cast<int>(i));
    }
    if (rows.size() > static_cast<std::size_t>(kKeptFeatures)) {
        // Each octave keeps its share, its first ones: the extractor lists an octave's
        // keypoints spread over the page first, strongest first.
        const auto octave = [&](int row) {
            return static_cast<double>(found.keypoints[static_cast<std::size_t>(row)].size) *
                               scale <
                           2 * kCoarsestFineSize
                       ? 0
                       : 1;
        };
        const double keep = static_cast<double>(kKeptFeatures) / static_cast<double>(rows.size());
        std::array<int, 2> total{};
        for (const int row : rows)
            ++total[static_cast<std::size_t>(octave(row))];
        std::array<int, 2> taken{};
        std::erase_if(rows, [&](int row) {
            const auto o = static_cast<std::size_t>(octave(row));
            return ++taken[o] > static_cast<int>(keep * total[o]);
        });
    }
    vision::PageFeatures kept;
    for (const int row : rows)
        kept.keypoints.push_back(found.keypoints[static_cast<std::size_t>(row)]);
    kept.descriptors.create(static_cast<int>(rows.size()), 32, CV_8U);
    for (std::size_t r = 0; r < rows.size(); ++r)
        found.descriptors.row(rows[r]).copyTo(kept.descriptors.row(static_cast<int>(r)));
    return vision::Compact(kept);
}

std::shared_ptr<const vision::Vocabulary> CloudCollection::TrainVocabulary(
    const std::vector<const std::vector<vision::Descriptor>*>& pages) {
    const auto sample = vision::EvenSample(pages, kVocabularySample);
    return std::make_shared<const vision::Vocabulary>(vision::Vocabulary::Train(sample));
}

std::unique_ptr<CloudCollection> CloudCollection::Load(
    const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
    const std::function<std::string(std::string)>& expand, CloudLoadReport* report,
    const std::filesystem::path& index_dir) {
    CloudLoadReport counted;
    const auto finish = [&](std::unique_ptr<CloudCollection> collection) {
        if (report)
            *report = counted;
        return collection;
    };
    if (!std::filesystem::is_directory(cloud_dir))
        return finish(std::make_unique<CloudCollection>());
    std::filesystem::create_directories(cache_dir);
    std::set<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(cloud_dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.insert(entry.path());
    }
    std::vector<Description> described;
    for (const auto& file : files)
        described.push_back(ReadDescription(file, cache_dir, expand));
    counted.pages = static_cast<int>(described.size());
    if (described.empty())
        return finish(std::make_unique<CloudCollection>());

    const auto folder = index_dir.empty() ? cache_dir / kIndexFolder : index_dir;
    std::filesystem::create_directories(folder);
    const FolderLock lock(folder / "lock");
    const auto vocabulary_file = folder / kVocabularyFile;
    auto vocabulary = ReadVocabulary(vocabulary_file);
    counted.vocabulary_trained =
        !vocabulary || counted.pages > kRetrainGrowth * vocabulary->trained_on_pages;
    std::unordered_set<std::string> held;
    if (counted.vocabulary_trained) {
        RemoveSegments(folder);
    } else {
        const auto index = vision::SegmentedIndex::Open(folder, vocabulary->vocabulary);
        for (int page = 0; page < index.PageCount(); ++page) {
            if (index.Shown(page))
                held.emplace(index.NameOf(page));
        }
    }
    std::vector<std::size_t> missing;
    std::vector<CachedPageFeatures> features;
    for (std::size_t i = 0; i < described.size(); ++i) {
        if (held.contains(described[i].key))
            continue;
        bool computed = false;
        features.push_back(FeaturesOf(cloud_dir, described[i], computed));
        counted.computed += computed;
        if (computed)
            WritePageFeatures(described[i].cache_file, described[i].digest, features.back());
        missing.push_back(i);
    }
    if (counted.vocabulary_trained) {
        std::vector<const std::vector<vision::Descriptor>*> descriptors;
        for (const auto& page : features)
            descriptors.push_back(&page.features.descriptors);
        vocabulary = WriteVocabulary(vocabulary_file, TrainVocabulary(descriptors), counted.pages);
    }
    std::vector<vision::SegmentPage> joining;
    for (std::size_t k = 0; k < missing.size(); ++k) {
        CachedPageFeatures& page = features[k];
        if (page.words_vocabulary != vocabulary->id)
            page.features.words.clear();  // found again by the segment's writer
        joining.push_back({described[missing[k]].key, page.picture_size, std::move(page.features)});
    }
    features.clear();
    counted.indexed = static_cast<int>(joining.size());
    vision::SegmentedIndex::Add(folder, *vocabulary->vocabulary, std::move(joining));
    auto index = vision::SegmentedIndex::Open(folder, vocabulary->vocabulary);
    std::vector<std::string> keys;
    std::vector<CloudPage> pages;
    for (Description& page : described) {
        keys.push_back(std::move(page.key));
        pages.push_back(std::move(page.page));
    }
    return finish(std::unique_ptr<CloudCollection>(
        new CloudCollection(std::move(pages), std::move(index), keys)));
}

CloudCollection::CloudCollection(std::vector<CloudPage> pages, vision::SegmentedIndex index)
    : CloudCollection(std::move(pages), std::move(index), {}) {}

CloudCollection::CloudCollection(std::vector<CloudPage> pages, vision::SegmentedIndex index,
                                 const std::vector<std::string>& keys)
    : pages_(std::move(pages)), index_(std::move(index)) {
    std::unordered_map<std::string_view, std::int32_t> page_by_key;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        page_by_key.emplace(keys.empty() ? std::string_view(pages_[i].target) : keys[i],
                            static_cast<std::int32_t>(i));
    page_of_.assign(static_cast<std::size_t>(index_->PageCount()), -1);
    for (int page = 0; page < index_->PageCount(); ++page) {
        const auto found = page_by_key.find(index_->NameOf(page));
        if (found == page_by_key.end() || !index_->Shown(page)) {
            index_->Hide(page);  // no longer in the collection, or replaced
            continue;
        }
        page_of_[static_cast<std::size_t>(page)] = found->second;
        pages_[static_cast<std::size_t>(found->second)].picture_size = index_->PictureOf(page);
    }
}

std::optional<CloudMatch> CloudCollection::Recognise(const cv::Mat& grey_frame) const {
    if (!index_ || std::min(grey_frame.cols, grey_frame.rows) < kMinFrameSide)
        return std::nullopt;
    const vision::PageFeatures frame = vision::ExtractQueryFeatures(grey_frame, kFrameFeatures);
    if (frame.Empty())
        return std::nullopt;
    const std::vector<vision::PointShape> frame_shapes = vision::ShapesOf(frame.keypoints);
    const vision::FrameWords words =
        index_->Prepare(vision::DescriptorsOf(frame.descriptors), frame_shapes);
    const auto candidates = index_->Candidates(words, kVerifiedCandidates);
    // Re-rank the shortlist by matches that agree on the page's turn and scale (cheap: a
    // walk through one page's neighbourhoods), then fit homographies, most agreeing first.
    struct Shortlisted {
        int page = 0;
        std::vector<vision::WordMatch> matches;
    };
    std::vector<Shortlisted> agreeing;
    for (const auto& candidate : candidates) {
        auto matches = vision::KeepAgreeing(index_->Match(candidate.page, words), frame_shapes,
                                            index_->ShapesOf(candidate.page));
        if (static_cast<int>(matches.size()) >= kMinAgreeing)
            agreeing.push_back({candidate.page, std::move(matches)});
    }
    std::stable_sort(agreeing.begin(), agreeing.end(), [](const auto& a, const auto& b) {
        return a.matches.size() > b.matches.size();
    });
    if (agreeing.size() > static_cast<std::size_t>(kFittedCandidates))
        agreeing.resize(static_cast<std::size_t>(kFittedCandidates));
    struct Verified {
        const CloudPage* page = nullptr;
        int inliers = 0;
        bool nameable = false;  // its first fit explains its matches well enough
    };
    std::vector<Verified> verified;
    for (const Shortlisted& candidate : agreeing) {
        const auto points = index_->PointsOf(candidate.page);
        std::vector<cv::Point2f> picture_points;
        std::vector<cv::Point2f> frame_points;
        for (const auto& match : candidate.matches) {
            picture_points.push_back(points[static_cast<std::size_t>(match.page_point)]);
            frame_points.push_back(frame.keypoints[static_cast<std::size_t>(match.frame_point)].pt);
        }
        const CloudPage& page =
            pages_[static_cast<std::size_t>(page_of_[static_cast<std::size_t>(candidate.page)])];
        auto fit = FitView(picture_points, frame_points, page.picture_size, grey_frame.size());
        // A view of the page explains most of the matches that agree on its turn and scale;
        // a chance fit among lookalike print explains a few of many.
        const double agreeing_matches = static_cast<double>(candidate.matches.size());
        if (!fit || fit->inliers < kMinFitInliers || fit->inliers < kLooseShare * agreeing_matches)
            continue;
        const bool explains_most = fit->inliers >= kExplainedShare * agreeing_matches;
        // A few matches in one part of a distant page place all of it: its other keypoints
        // are looked for where the fit puts them, and the page fitted again while that
        // finds more of them.
        const vision::PageFeatures kept = index_->FeaturesOf(candidate.page);
        for (const float radius : {8.0f, 4.0f}) {
            vision::MatchWhereTheFitSays(kept, frame, grey_frame.size(), fit->homography, radius,
                                         picture_points, frame_points);
            const auto refit =
                FitView(picture_points, frame_points, page.picture_size, grey_frame.size());
            if (!refit || refit->inliers <= fit->inliers)
                break;
            fit = refit;
        }
        // A fit that explains fewer of them (a large page's print repeats letters and rules
        // that match wrongly) must find many of the page's points where it puts them. Either
        // way the page is a rival to the one named.
        if (fit->inliers >= kMinInliers)
            verified.push_back(
                {&page, fit->inliers, explains_most || fit->inliers >= kClearInliers});
    }
    std::stable_sort(verified.begin(), verified.end(),
                     [](const Verified& a, const Verified& b) { return a.inliers > b.inliers; });
    if (verified.empty() || !verified[0].nameable)
        return std::nullopt;
    // Pages that share print (one book's template, a reprinted figure) can each explain a view
    // of their common part: the page named must explain clearly more than any other.
    if (verified.size() > 1 && verified[0].inliers < kRunnerUpMargin * verified[1].inliers)
        return std::nullopt;
    return CloudMatch{verified[0].page, verified[0].inliers};
}

}  // namespace server

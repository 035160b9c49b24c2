#include "server/cloud/cloud_collection.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "server/cloud/cloud_feature_cache.h"
#include "server/cloud/grey_picture.h"
#include "server/content/content_folder.h"
#include "server/net/secrets.h"
#include "vision/page_features.h"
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

struct LoadedPage {
    CloudPage page;
    CachedPageFeatures cached;
    std::string digest;
    std::filesystem::path cache_file;
};

LoadedPage ReadPage(const std::filesystem::path& description,
                    const std::filesystem::path& cache_dir,
                    const std::function<std::string(std::string)>& expand, bool& computed) {
    LoadedPage loaded;
    CloudPage& page = loaded.page;
    page.target = description.stem().string();
    const auto fail = [&](const std::string& why) {
        return std::runtime_error("cloud page '" + page.target + "': " + why);
    };
    if (!ContentFolder::IsSafeName(page.target))
        throw fail("the target name is not a plain file name");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(ReadBytes(description));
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
    const auto picture_file = description.parent_path() / page.picture;
    const std::string bytes = ReadBytes(picture_file);
    if (bytes.empty())
        throw fail("cannot read " + page.picture);
    loaded.digest = Sha256Hex(bytes);
    loaded.cache_file = cache_dir / (page.target + ".features");
    if (auto cached = ReadPageFeatures(loaded.cache_file, loaded.digest)) {
        loaded.cached = std::move(*cached);
        page.picture_size = loaded.cached.picture_size;
        computed = false;
        return loaded;
    }
    const cv::Mat grey = DecodeGreyPicture(bytes);
    if (grey.empty())
        throw fail(page.picture + " is not a picture");
    loaded.cached.features = CloudCollection::PageFeaturesOf(grey);
    loaded.cached.picture_size = page.picture_size = grey.size();
    computed = true;
    return loaded;
}

// The cached vocabulary, or a new one when there is none or the collection has outgrown it.
CachedVocabulary VocabularyFor(const std::vector<LoadedPage>& loaded,
                               const std::filesystem::path& file, bool& trained) {
    auto cached = ReadVocabulary(file);
    const int pages = static_cast<int>(loaded.size());
    trained = !cached || pages > CloudCollection::kRetrainGrowth * cached->trained_on_pages;
    if (!trained)
        return std::move(*cached);
    std::vector<const std::vector<vision::Descriptor>*> descriptors;
    descriptors.reserve(loaded.size());
    for (const LoadedPage& page : loaded)
        descriptors.push_back(&page.cached.features.descriptors);
    return WriteVocabulary(file, CloudCollection::TrainVocabulary(descriptors), std::max(1, pages));
}

// How many of the matches a plausible view of the page explains: a RANSAC homography from
// picture to frame whose corners make a quad a camera can see; 0 when there is none.
int AgreeingMatches(const std::vector<cv::Point2f>& picture_points,
                    const std::vector<cv::Point2f>& frame_points, cv::Size picture,
                    cv::Size frame) {
    std::vector<unsigned char> inliers;
    const cv::Mat homography = cv::findHomography(picture_points, frame_points, cv::RANSAC,
                                                  kReprojectionPixels, inliers, kRansacRounds);
    if (homography.empty())
        return 0;
    const auto w = static_cast<float>(picture.width);
    const auto h = static_cast<float>(picture.height);
    const std::vector<cv::Point2f> corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point2f> seen;
    cv::perspectiveTransform(corners, seen, homography);
    if (!vision::IsPlausibleQuad({seen[0], seen[1], seen[2], seen[3]}, frame))
        return 0;
    return static_cast<int>(std::count(inliers.begin(), inliers.end(), 1));
}

}  // namespace

vision::CompactFeatures CloudCollection::PageFeaturesOf(const cv::Mat& grey_picture) {
    return vision::Compact(vision::ExtractPageFeatures(grey_picture, kPageFeatures));
}

std::shared_ptr<const vision::Vocabulary> CloudCollection::TrainVocabulary(
    const std::vector<const std::vector<vision::Descriptor>*>& pages) {
    const auto sample = vision::EvenSample(pages, kVocabularySample);
    return std::make_shared<const vision::Vocabulary>(vision::Vocabulary::Train(sample));
}

std::unique_ptr<CloudCollection> CloudCollection::Load(
    const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
    const std::function<std::string(std::string)>& expand, CloudLoadReport* report) {
    CloudLoadReport counted;
    if (!std::filesystem::is_directory(cloud_dir)) {
        if (report)
            *report = counted;
        return std::make_unique<CloudCollection>();
    }
    std::filesystem::create_directories(cache_dir);
    std::set<std::filesystem::path> descriptions;
    for (const auto& entry : std::filesystem::directory_iterator(cloud_dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            descriptions.insert(entry.path());
    }
    std::vector<LoadedPage> loaded;
    std::vector<bool> changed;
    for (const auto& description : descriptions) {
        bool computed = false;
        loaded.push_back(ReadPage(description, cache_dir, expand, computed));
        changed.push_back(computed);
        counted.computed += computed;
    }
    counted.pages = static_cast<int>(loaded.size());
    std::vector<CloudPage> pages;
    std::vector<vision::CompactFeatures> features;
    if (!loaded.empty()) {
        const CachedVocabulary vocabulary =
            VocabularyFor(loaded, cache_dir / kVocabularyFile, counted.vocabulary_trained);
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            LoadedPage& page = loaded[i];
            if (page.cached.words_vocabulary != vocabulary.id) {
                page.cached.features.words =
                    vocabulary.vocabulary->WordsOf(page.cached.features.descriptors);
                page.cached.words_vocabulary = vocabulary.id;
                changed[i] = true;
            }
            if (changed[i])
                WritePageFeatures(page.cache_file, page.digest, page.cached);
            pages.push_back(std::move(page.page));
            features.push_back(std::move(page.cached.features));
        }
        loaded.clear();
        if (report)
            *report = counted;
        return std::make_unique<CloudCollection>(std::move(pages), std::move(features),
                                                 vocabulary.vocabulary);
    }
    if (report)
        *report = counted;
    return std::make_unique<CloudCollection>();
}

CloudCollection::CloudCollection(std::vector<CloudPage> pages,
                                 std::vector<vision::CompactFeatures> features,
                                 std::shared_ptr<const vision::Vocabulary> vocabulary)
    : pages_(std::move(pages)) {
    if (features.size() != pages_.size())
        throw std::invalid_argument("every cloud page needs its features");
    if (pages_.empty())
        return;
    if (!vocabulary) {
        std::vector<const std::vector<vision::Descriptor>*> descriptors;
        for (const auto& page : features)
            descriptors.push_back(&page.descriptors);
        vocabulary = TrainVocabulary(descriptors);
    }
    index_ = std::make_unique<vision::WordIndex>(std::move(vocabulary));
    index_->Reserve(features.size());
    for (auto& page : features)
        index_->Add(std::move(page));
    index_->Finish();
}

std::optional<CloudMatch> CloudCollection::Recognise(const cv::Mat& grey_frame) const {
    if (!index_ || grey_frame.empty())
        return std::nullopt;
    const vision::PageFeatures frame = vision::ExtractFrameFeatures(grey_frame, kFrameFeatures);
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
        if (static_cast<int>(matches.size()) >= kMinInliers)
            agreeing.push_back({candidate.page, std::move(matches)});
    }
    std::stable_sort(agreeing.begin(), agreeing.end(), [](const auto& a, const auto& b) {
        return a.matches.size() > b.matches.size();
    });
    std::optional<CloudMatch> best;
    if (agreeing.size() > static_cast<std::size_t>(kFittedCandidates))
        agreeing.resize(static_cast<std::size_t>(kFittedCandidates));
    for (const Shortlisted& candidate : agreeing) {
        // A page cannot agree on more points than it has matches.
        if (best && static_cast<int>(candidate.matches.size()) <= best->inliers)
            break;
        const auto points = index_->PointsOf(candidate.page);
        std::vector<cv::Point2f> picture_points;
        std::vector<cv::Point2f> frame_points;
        for (const auto& match : candidate.matches) {
            picture_points.push_back(points[static_cast<std::size_t>(match.page_point)]);
            frame_points.push_back(frame.keypoints[static_cast<std::size_t>(match.frame_point)].pt);
        }
        const CloudPage& page = pages_[static_cast<std::size_t>(candidate.page)];
        const int inliers =
            AgreeingMatches(picture_points, frame_points, page.picture_size, grey_frame.size());
        // A view of the page explains most of the matches that agree on its turn and scale;
        // a chance fit among lookalike print explains a few of many.
        const bool explained =
            inliers >= kMinInliers &&
            inliers >= kExplainedShare * static_cast<double>(candidate.matches.size());
        if (explained && (!best || inliers > best->inliers))
            best = CloudMatch{&page, inliers};
    }
    return best;
}

}  // namespace server

#include "server/cloud_collection.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "server/content_folder.h"
#include "server/session_book.h"

namespace server {

namespace {

namespace vision = platform::vision;

constexpr int kPagePoints = 1000;
constexpr int kFramePoints = 1500;

// A file that cannot be opened gives an empty string, not an error. ReadPage depends on this: an
// empty description fails to parse and an empty picture is refused by name.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The cached features of a picture whose bytes hash to `digest`, or nothing.
bool ReadCache(const std::filesystem::path& file, const std::string& digest, CloudPage& page) {
    if (!std::filesystem::is_regular_file(file))
        return false;
    try {
        cv::FileStorage storage(file.string(), cv::FileStorage::READ);
        if (!storage.isOpened() || static_cast<std::string>(storage["sha256"]) != digest)
            return false;
        vision::PageFeatures features;
        cv::read(storage["keypoints"], features.keypoints);
        storage["descriptors"] >> features.descriptors;
        const cv::Size size(static_cast<int>(storage["picture_width"]),
                            static_cast<int>(storage["picture_height"]));
        if (features.descriptors.rows != static_cast<int>(features.keypoints.size()) ||
            size.width <= 0 || size.height <= 0)
            return false;
        page.features = std::move(features);
        page.picture_size = size;
        return true;
    } catch (const cv::Exception&) {
        return false;  // a damaged cache file is recomputed
    }
}

void WriteCache(const std::filesystem::path& file, const std::string& digest,
                const CloudPage& page) {
    const auto partial = std::filesystem::path(file.string() + ".part.yml.gz");
    {
        cv::FileStorage storage(partial.string(), cv::FileStorage::WRITE);
        storage << "sha256" << digest;
        storage << "picture_width" << page.picture_size.width;
        storage << "picture_height" << page.picture_size.height;
        cv::write(storage, "keypoints", page.features.keypoints);
        storage << "descriptors" << page.features.descriptors;
    }
    std::filesystem::rename(partial, file);
}

CloudPage ReadPage(const std::filesystem::path& description, const std::filesystem::path& cache_dir,
                   const std::function<std::string(std::string)>& expand, bool& computed) {
    CloudPage page;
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
    const std::string digest = Sha256Hex(bytes);
    const auto cache_file = cache_dir / (page.target + ".yml.gz");
    if (ReadCache(cache_file, digest, page)) {
        computed = false;
        return page;
    }
    const std::vector<unsigned char> encoded(bytes.begin(), bytes.end());
    const cv::Mat grey = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        throw fail(page.picture + " is not a picture");
    page.features = vision::ExtractPageFeatures(grey, kPagePoints);
    page.picture_size = grey.size();
    WriteCache(cache_file, digest, page);
    computed = true;
    return page;
}

vision::TargetModel PlaneFor(const CloudPage& page) {
    vision::TargetModel model;
    model.picture = page.picture_size;
    model.width = static_cast<float>(page.width);
    model.height = model.width * static_cast<float>(model.picture.height) /
                   static_cast<float>(model.picture.width);
    return model;
}

}  // namespace

std::unique_ptr<CloudCollection> CloudCollection::Load(
    const std::filesystem::path& cloud_dir, const std::filesystem::path& cache_dir,
    const std::function<std::string(std::string)>& expand, CloudLoadReport* report) {
    std::vector<CloudPage> pages;
    CloudLoadReport counted;
    if (std::filesystem::is_directory(cloud_dir)) {
        std::filesystem::create_directories(cache_dir);
        std::set<std::filesystem::path> descriptions;
        for (const auto& entry : std::filesystem::directory_iterator(cloud_dir)) {
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                descriptions.insert(entry.path());
        }
        for (const auto& description : descriptions) {
            bool computed = false;
            pages.push_back(ReadPage(description, cache_dir, expand, computed));
            counted.computed += computed;
        }
    }
    counted.pages = static_cast<int>(pages.size());
    if (report)
        *report = counted;
    return std::make_unique<CloudCollection>(std::move(pages));
}

CloudCollection::CloudCollection(std::vector<CloudPage> pages) : pages_(std::move(pages)) {
    BuildIndex();
}

void CloudCollection::BuildIndex() {
    std::vector<const vision::PageFeatures*> features;
    for (const CloudPage& page : pages_) {
        features.push_back(&page.features);
        detector_pages_.push_back({.features = &page.features, .model = PlaneFor(page)});
    }
    if (!pages_.empty())
        index_.Build(features);
}

std::optional<CloudMatch> CloudCollection::Recognise(const cv::Mat& grey_frame) const {
    if (pages_.empty() || grey_frame.empty())
        return std::nullopt;
    // Verification needs a camera only for its pose; a plain pinhole does.
    const double focal = grey_frame.rows;
    vision::Camera camera{
        cv::Matx33d(focal, 0, grey_frame.cols / 2.0, 0, focal, grey_frame.rows / 2.0, 0, 0, 1), {}};
    vision::DetectorOptions options;
    options.frame_features = kFramePoints;
    std::vector<vision::Detection> detections;
    {
        std::lock_guard lock(index_mutex_);
        detections = vision::DetectPages(grey_frame, index_, detector_pages_, camera, {}, options);
    }
    std::optional<CloudMatch> best;
    for (const auto& detection : detections) {
        if (!best || detection.fit.inlier_count > best->inliers)
            best = CloudMatch{&pages_[static_cast<std::size_t>(detection.page)],
                              detection.fit.inlier_count};
    }
    return best;
}

}  // namespace server

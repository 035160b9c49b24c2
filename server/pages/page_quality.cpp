/*
 * Rates how well a page picture can be recognised, before it is published. RatePage extracts the
 * page's features, measures their number, size, spread and repetition, asks a PageCollection
 * whether the picture would be taken for a page already known, and folds it all into a score of 0
 * to 100 with warnings in words. PageCollection runs the detector itself on the picture, so a
 * resemblance is a detection rather than a separate measure. FeaturePicture draws the features
 * that RatePage left in its result, so it needs the same picture that was rated.
 */
#include "server/pages/page_quality.h"

#include <algorithm>
#include <cmath>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

namespace server {

namespace {

constexpr int kGrid = 8;  // the page in 8 x 8 cells for coverage
// Hamming distances of ORB's 256-bit descriptors: below this two features are twins.
constexpr float kTwinDistance = 40;
// A feature this large (a share of the page's long side) still spans the matcher's patch when
// the page fills only a tenth of a 640 x 480 frame.
constexpr double kDistantSize = 0.15;

double Clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Share of cells holding features, and whether one empty stretch takes a quarter of the page.
struct Cover {
    double share = 0;
    bool large_empty = false;
};

// `size` must not be empty, as it is divided by; RatePage turns empty pictures away first.
Cover CoverOf(const vision::PageFeatures& features, cv::Size size) {
    int counts[kGrid][kGrid] = {};
    for (const auto& point : features.keypoints) {
        // On a page 800 wide, x = 250 falls in cell 2 (250 * 8 / 800 = 2.5). The clamp keeps a
        // point on the far edge, where x = 800 would give 8, inside the array.
        const int x =
            std::clamp(static_cast<int>(double{point.pt.x} * kGrid / size.width), 0, kGrid - 1);
        const int y =
            std::clamp(static_cast<int>(double{point.pt.y} * kGrid / size.height), 0, kGrid - 1);
        ++counts[y][x];
    }
    int filled = 0;
    for (const auto& row : counts) {
        filled += static_cast<int>(std::count_if(row, row + kGrid, [](int n) { return n > 0; }));
    }
    // The largest 4-connected stretch of empty cells.
    bool seen[kGrid][kGrid] = {};
    int largest = 0;
    for (int y0 = 0; y0 < kGrid; ++y0) {
        for (int x0 = 0; x0 < kGrid; ++x0) {
            if (seen[y0][x0] || counts[y0][x0] > 0) {
                continue;
            }
            // Flood fill with a stack of its own. A cell is marked as seen when pushed, not when
            // popped, so one reached from two neighbours is counted once. Cells that touch only at
            // a corner belong to separate stretches.
            std::vector<cv::Point> stack = {{x0, y0}};
            seen[y0][x0] = true;
            int area = 0;
            while (!stack.empty()) {
                const cv::Point cell = stack.back();
                stack.pop_back();
                ++area;
                for (const cv::Point step :
                     {cv::Point(1, 0), cv::Point(-1, 0), cv::Point(0, 1), cv::Point(0, -1)}) {
                    const cv::Point next = cell + step;
                    if (next.x < 0 || next.y < 0 || next.x >= kGrid || next.y >= kGrid ||
                        seen[next.y][next.x] || counts[next.y][next.x] > 0) {
                        continue;
                    }
                    seen[next.y][next.x] = true;
                    stack.push_back(next);
                }
            }
            largest = std::max(largest, area);
        }
    }
    // A quarter of the 64 cells is 16: a stretch of 16 sets the flag, one of 15 does not. A page
    // without features is one stretch of 64.
    return {static_cast<double>(filled) / (kGrid * kGrid), largest * 4 >= kGrid * kGrid};
}

// Which features have a near twin elsewhere on the page.
std::vector<bool> TwinsOf(const vision::PageFeatures& features) {
    std::vector<bool> twin(features.keypoints.size(), false);
    // One feature has nothing to be compared with. The list still has an entry for each keypoint,
    // which callers rely on when they index it.
    if (features.descriptors.rows < 2) {
        return twin;
    }
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn;
    // The features are matched against themselves, so a feature's best match is normally itself at
    // distance 0; two are asked for to get its nearest neighbour as well. Both are checked by
    // index, because among identical descriptors the feature itself may come second or not at all.
    matcher.knnMatch(features.descriptors, features.descriptors, knn, 2);
    for (const auto& pair : knn) {
        for (const auto& match : pair) {
            if (match.trainIdx != match.queryIdx && match.distance < kTwinDistance) {
                twin[static_cast<std::size_t>(match.queryIdx)] = true;
            }
        }
    }
    return twin;
}

}  // namespace

// pages_, detector_ and the list given to the index keep one order, so the page number in a
// detection also finds the name in pages_.
PageCollection::PageCollection(std::vector<KnownPage> pages) : pages_(std::move(pages)) {
    std::vector<const vision::PageFeatures*> features;
    for (const auto& page : pages_) {
        vision::TargetModel model;
        model.picture = page.picture;
        // The picture as a print at 100 pixels a unit: only the shape matters here.
        model.width = static_cast<float>(page.picture.width) / 100.f;
        model.height = static_cast<float>(page.picture.height) / 100.f;
        detector_.push_back({page.features, model});
        features.push_back(page.features);
    }
    index_.Build(features);
}

// `skip` is the place in the collection of a page to leave out, so that a page being replaced is
// not said to resemble itself; a negative number leaves none out.
std::optional<PageCollection::Resemblance> PageCollection::Resembled(const cv::Mat& grey_picture,
                                                                     int skip) const {
    if (pages_.empty() || grey_picture.empty()) {
        return std::nullopt;
    }
    // The picture seen straight on, as a camera held square over the print would.
    const double focal = std::max(grey_picture.cols, grey_picture.rows);
    // For a picture of 800 x 1200 the focal length is 1200 and the centre (400, 600).
    const vision::Camera camera{
        cv::Matx33d(focal, 0, grey_picture.cols / 2.0, 0, focal, grey_picture.rows / 2.0, 0, 0, 1),
        {}};
    std::set<int> skipped;
    if (skip >= 0) {
        skipped.insert(skip);
    }
    std::optional<Resemblance> best;
    for (const auto& found :
         vision::DetectPages(grey_picture, index_, detector_, camera, skipped)) {
        // `share` holds a plain count until the loop is over. All candidates would be divided by
        // the same number, so comparing counts picks the same winner; on a tie the first found
        // stays.
        const double agreeing = static_cast<double>(found.picture_points.size());
        if (!best || agreeing > best->share) {
            best = Resemblance{pages_[static_cast<std::size_t>(found.page)].name, agreeing};
        }
    }
    if (best) {
        // The count becomes a share of the picture's own features: 120 agreeing out of 400 gives
        // 0.3. The floor of 1 prevents a division by zero.
        const auto own = vision::ExtractFrameFeatures(grey_picture);
        best->share /= std::max<double>(1.0, static_cast<double>(own.keypoints.size()));
    }
    return best;
}

PageQuality RatePage(const cv::Mat& grey_picture, const PageCollection* collection, int skip) {
    PageQuality quality;
    if (grey_picture.empty()) {
        quality.warnings.push_back("the picture is empty");
        return quality;
    }
    quality.page_features = vision::ExtractPageFeatures(grey_picture);
    const vision::PageFeatures& features = quality.page_features;
    const cv::Size size = grey_picture.size();
    const double long_side = std::max(size.width, size.height);
    quality.features = static_cast<int>(features.keypoints.size());
    // On a page whose long side is 1200 pixels, features of 180 pixels or more count as visible
    // from a distance.
    quality.distant_features = static_cast<int>(std::count_if(
        features.keypoints.begin(), features.keypoints.end(),
        [&](const cv::KeyPoint& p) { return double{p.size} >= kDistantSize * long_side; }));
    const Cover cover = CoverOf(features, size);
    quality.coverage = cover.share;
    const auto twins = TwinsOf(features);
    quality.repeated = twins.empty()
                           ? 0.0
                           : static_cast<double>(std::count(twins.begin(), twins.end(), true)) /
                                 static_cast<double>(twins.size());
    if (collection != nullptr) {
        if (const auto resembled = collection->Resembled(grey_picture, skip)) {
            // Recorded even below the limit, so a caller can see a near miss; only `lookalike`
            // marks the page as taken for another.
            quality.lookalike_share = resembled->share;
            // Pages printed in one style share a typeface and a layout, and the detector may
            // fit a few of their features; a page taken for another shares far more.
            constexpr double kLookalikeShare = 0.25;
            if (resembled->share >= kLookalikeShare) {
                quality.lookalike = resembled->name;
            }
        }
    }

    // Each part grows linearly and then stays at 1: from 400 features, from 150 distant ones, and
    // for coverage from 0.15 (worth 0) up to 0.5. Repetition costs nothing up to 0.45 and
    // everything from 0.85.
    const double many = Clamp01(quality.features / 400.0);
    const double distant = Clamp01(quality.distant_features / 150.0);
    const double spread = Clamp01((quality.coverage - 0.15) / 0.35);
    const double distinct = Clamp01(1.0 - (quality.repeated - 0.45) / 0.4);
    // Taken for another page, it is found as that page: at most 30.
    const double unique = quality.lookalike.empty() ? 1.0 : 0.3;
    // The weights add up to 1, while repetition and resemblance multiply the sum, so good detail
    // cannot make up for them. With 400 features, 75 distant, coverage 0.5 and repetition 0.65:
    // (0.25 + 0.175 + 0.4) * 0.5 = 0.4125, a score of 41.
    const double rating = (0.25 * many + 0.35 * distant + 0.4 * spread) * distinct * unique;
    quality.score = static_cast<int>(std::lround(100.0 * rating));

    if (!quality.lookalike.empty()) {
        quality.warnings.push_back("looks like page " + quality.lookalike +
                                   " already in the database");
    }
    if (quality.features < 100) {
        quality.warnings.push_back("too little detail: the page has few features");
    }
    if (cover.large_empty) {
        quality.warnings.push_back("large empty areas");
    }
    // At 0.55 the score has already lost a quarter (1 - 0.1 / 0.4 = 0.75).
    if (quality.repeated > 0.55) {
        quality.warnings.push_back("repeated pattern");
    }
    // Below 0.5 means fewer than 75 distant features. Pages with under 100 features are left out,
    // as they already have the warning about too little detail.
    if (quality.features >= 100 && distant < 0.5) {
        quality.warnings.push_back("fine detail only: little is left to see from a distance");
    }
    return quality;
}

cv::Mat FeaturePicture(const cv::Mat& grey_picture, const PageQuality& quality) {
    cv::Mat picture;
    if (grey_picture.empty()) {
        return picture;
    }
    cv::cvtColor(grey_picture, picture, cv::COLOR_GRAY2BGR);
    const auto twins = TwinsOf(quality.page_features);
    // Circles scale with the picture, 6 pixels at a long side of 1200, and never go below 2, so
    // they stay visible on small ones.
    const int radius = std::max(2, std::max(picture.cols, picture.rows) / 200);
    for (std::size_t i = 0; i < quality.page_features.keypoints.size(); ++i) {
        // OpenCV orders colours blue, green, red: features with a twin are red, the others green.
        const cv::Scalar colour = twins[i] ? cv::Scalar(40, 40, 230) : cv::Scalar(40, 200, 40);
        cv::circle(picture, quality.page_features.keypoints[i].pt, radius, colour, 1, cv::LINE_AA);
    }
    return picture;
}

}  // namespace server

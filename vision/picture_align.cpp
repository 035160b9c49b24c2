#include "vision/picture_align.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/align_anchors.h"
#include "vision/target_geometry.h"

namespace vision {
namespace {

constexpr int kPatchRadius = 6;  // a patch is 13 x 13 frame pixels
// Anchor cells: 8 a side, 8 pixels of each level kept clear of the picture's edge.
constexpr AnchorGrid kAnchorGrid{
    .columns = 8, .rows = 8, .patch_radius = kPatchRadius, .margin = 8, .min_corner = 0.03};
constexpr int kMinLevelSide = 48;
constexpr double kMinCoarseSide = 64;   // pixels a side of the page at a coarse pass's level
constexpr double kMinPatchSpread = 5;   // grey levels (standard deviation) of a warped patch
constexpr double kMinMatchScore = 0.7;  // normalised cross-correlation of a found patch
constexpr int kMinMatched = 12;
constexpr int kMinAgreeing = 10;
constexpr double kMinAgreeingShare = 0.5;
constexpr double kAgreeDistance = 1.5;  // pixels of the pass's level
// Frame pixels a fine pass may move the fit's corners and still count it as starting from an
// almost right fit.
constexpr double kSettledShift = 0.25;
// How much further than a pass's search the fit's corners may move (the search is about the
// patches, the corners may lie well beyond them).
constexpr double kMaxShiftPerSearch = 2.5;

cv::Matx33d Scaling(double factor) {
    return {factor, 0, 0, 0, factor, 0, 0, 0, 1};
}

cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// The largest distance a corner of `quad` (frame pixels, placed by `before`) moves when
// placed by `after` instead.
double LargestShift(const std::vector<cv::Point2f>& quad, const cv::Matx33d& before,
                    const cv::Matx33d& after) {
    const cv::Matx33d change = after * before.inv();
    double largest = 0;
    for (const cv::Point2f& corner : quad)
        largest = std::max(largest, cv::norm(Apply(change, corner) - corner));
    return largest;
}

}  // namespace

PictureAlign::PictureAlign(const cv::Mat& picture) {
    AnchoredPicture anchored = AnchorPicture(picture, kMinLevelSide, kAnchorGrid);
    levels_ = std::move(anchored.levels);
    anchors_ = std::move(anchored.anchors);
}

std::optional<Alignment> PictureAlign::Align(const FramePyramid& frame,
                                             const cv::Matx33d& homography, int reach) {
    if (levels_.empty() || frame.Empty())
        return std::nullopt;
    const std::vector<cv::Point2f> quad = OutlineIn(levels_[0].size(), homography);
    const double page_side = std::sqrt(std::abs(cv::contourArea(quad)));
    // Coarse first when the fit may be several pixels off, from the coarsest level that
    // still shows the page's print, so a far-off fit or a blurred frame is in reach; then at
    // the frame's own pixels, twice: the last pass starts from patches warped by an almost
    // right fit, so their peaks are unbiased. When the first of those barely moved the fit, it
    // started from an almost right one already and is the last.
    int top = 0;
    while (top + 1 < frame.LevelCount() && (2 << top) < reach &&
           page_side / static_cast<double>(2 << top) >= kMinCoarseSide)
        ++top;
    std::vector<Pass> passes;
    for (int level = top; level > 0; --level)
        passes.push_back(
            {level, level == top ? std::max(3, (reach + (1 << level) - 1) >> level) : 3});
    passes.push_back({0, passes.empty() ? std::max(reach, 2) : 3});
    passes.push_back({0, 2});
    std::optional<Alignment> aligned;
    cv::Matx33d current = homography;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        auto result = Run(frame, current, passes[i]);
        // A pass finds each patch at most its search away: a fit whose corners moved much
        // further was made of patches found in the wrong places.
        const double shift = result ? LargestShift(quad, current, result->homography) : 0.0;
        if (result && shift > kMaxShiftPerSearch * (passes[i].search + 1) *
                                  static_cast<double>(1 << passes[i].frame_level))
            result.reset();
        if (!result)
            return aligned;  // the finer pass saw too little: keep what the coarser one found
        const bool settled =
            passes[i].frame_level == 0 && i + 1 < passes.size() && shift < kSettledShift;
        current = result->homography;
        aligned = result;
        if (settled)
            break;
    }
    return aligned;
}

std::optional<Alignment> PictureAlign::Run(const FramePyramid& frame, const cv::Matx33d& homography,
                                           Pass pass) {
    const cv::Mat& image = frame.Level(pass.frame_level);
    const double to_level = 1.0 / static_cast<double>(1 << pass.frame_level);
    const cv::Matx33d to_frame = Scaling(to_level) * homography;
    const cv::Matx33d to_picture = to_frame.inv();
    // The picture level no smaller than the page as this frame level shows it.
    const cv::Point2f centre(static_cast<float>(levels_[0].cols) / 2,
                             static_cast<float>(levels_[0].rows) / 2);
    const cv::Point2f a = Apply(to_frame, centre);
    const cv::Point2f b = Apply(to_frame, centre + cv::Point2f(16, 0));
    const cv::Point2f c = Apply(to_frame, centre + cv::Point2f(0, 16));
    const double frame_per_picture =
        std::sqrt(std::abs(static_cast<double>((b - a).cross(c - a)))) / 16.0;
    std::size_t source = 0;
    while (source + 1 < levels_.size() &&
           frame_per_picture * static_cast<double>(2 << source) <= 1.0)
        ++source;
    const cv::Mat& from = levels_[source];
    const cv::Matx33d to_source = Scaling(1.0 / static_cast<double>(1 << source));

    const int reach = kPatchRadius + pass.search;
    picture_points_.clear();
    frame_points_.clear();
    for (const cv::Point2f& anchor : anchors_[source]) {
        const cv::Point2f at = Apply(to_frame, anchor);
        const cv::Point centre_pixel(cvRound(at.x), cvRound(at.y));
        const cv::Rect search(centre_pixel.x - reach, centre_pixel.y - reach, 2 * reach + 1,
                              2 * reach + 1);
        if (search.x < 0 || search.y < 0 || search.x + search.width > image.cols ||
            search.y + search.height > image.rows)
            continue;
        // The patch as the fit says the frame shows it around the anchor (each patch pixel
        // mapped back into the source level), then its best place in the search window.
        const cv::Matx33d patch_to_frame(1, 0, centre_pixel.x - kPatchRadius, 0, 1,
                                         centre_pixel.y - kPatchRadius, 0, 0, 1);
        if (!SamplePatch(from, to_source * to_picture * patch_to_frame))
            continue;
        const int window = 2 * pass.search + 1;
        ScoreWindow(image, search.tl(), window);
        const auto best = std::max_element(scores_.begin(), scores_.end());
        const int at_index = static_cast<int>(best - scores_.begin());
        const cv::Point peak(at_index % window, at_index / window);
        if (static_cast<double>(*best) < kMinMatchScore || peak.x == 0 || peak.y == 0 ||
            peak.x == window - 1 || peak.y == window - 1)
            continue;  // covered, washed out, or further off than this pass looks
        const auto score = [&](int x, int y) {
            return static_cast<double>(scores_[static_cast<std::size_t>(y * window + x)]);
        };
        const double dx = ParabolaPeak(score(peak.x - 1, peak.y), score(peak.x, peak.y),
                                       score(peak.x + 1, peak.y));
        const double dy = ParabolaPeak(score(peak.x, peak.y - 1), score(peak.x, peak.y),
                                       score(peak.x, peak.y + 1));
        const cv::Point2d found(centre_pixel.x + peak.x - pass.search + dx,
                                centre_pixel.y + peak.y - pass.search + dy);
        picture_points_.push_back(Apply(to_picture, cv::Point2f(centre_pixel)));
        frame_points_.emplace_back(static_cast<float>(found.x / to_level),
                                   static_cast<float>(found.y / to_level));
    }
    const int matched = static_cast<int>(picture_points_.size());
    if (matched < kMinMatched)
        return std::nullopt;
    const double agree = kAgreeDistance / to_level;
    const cv::Mat robust =
        cv::findHomography(picture_points_, frame_points_, cv::RANSAC, agree, inliers_);
    if (robust.empty())
        return std::nullopt;
    std::vector<cv::Point2f> from_points;
    std::vector<cv::Point2f> to_points;
    for (std::size_t i = 0; i < inliers_.size(); ++i) {
        if (inliers_[i]) {
            from_points.push_back(picture_points_[i]);
            to_points.push_back(frame_points_[i]);
        }
    }
    const int agreeing = static_cast<int>(from_points.size());
    if (agreeing < kMinAgreeing || agreeing < kMinAgreeingShare * matched)
        return std::nullopt;
    const cv::Mat least_squares = cv::findHomography(from_points, to_points, 0);
    if (least_squares.empty())
        return std::nullopt;
    return Alignment{cv::Matx33d(least_squares), matched, agreeing};
}

bool PictureAlign::SamplePatch(const cv::Mat& source, const cv::Matx33d& to_source) {
    constexpr int kSide = 2 * kPatchRadius + 1;
    patch_.resize(kSide * kSide);
    const float max_x = static_cast<float>(source.cols - 1);
    const float max_y = static_cast<float>(source.rows - 1);
    double sum = 0;
    for (int v = 0; v < kSide; ++v) {
        for (int u = 0; u < kSide; ++u) {
            const cv::Point2f p =
                Apply(to_source, cv::Point2f(static_cast<float>(u), static_cast<float>(v)));
            // Replicated past the edge, as the picture's border would be.
            const float x = std::clamp(p.x, 0.0f, max_x);
            const float y = std::clamp(p.y, 0.0f, max_y);
            const int x0 = std::min(static_cast<int>(x), source.cols - 2);
            const int y0 = std::min(static_cast<int>(y), source.rows - 2);
            const float fx = x - static_cast<float>(x0);
            const float fy = y - static_cast<float>(y0);
            const unsigned char* top = source.ptr<unsigned char>(y0) + x0;
            const unsigned char* bottom = source.ptr<unsigned char>(y0 + 1) + x0;
            const float value = (1 - fy) * ((1 - fx) * top[0] + fx * top[1]) +
                                fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
            patch_[static_cast<std::size_t>(v * kSide + u)] = value;
            sum += static_cast<double>(value);
        }
    }
    const float mean = static_cast<float>(sum / (kSide * kSide));
    double squares = 0;
    for (float& value : patch_) {
        value -= mean;
        squares += static_cast<double>(value * value);
    }
    patch_norm_ = std::sqrt(squares);
    return std::sqrt(squares / (kSide * kSide)) >= kMinPatchSpread;
}

void PictureAlign::ScoreWindow(const cv::Mat& image, cv::Point origin, int window) {
    constexpr int kSide = 2 * kPatchRadius + 1;
    constexpr double kCount = kSide * kSide;
    const auto width = static_cast<std::size_t>(window);
    const auto side = static_cast<std::size_t>(window + kSide - 1);
    // Places are worked on four at a time, across and down; the window is padded to match.
    constexpr std::size_t kLanes = 4;
    const std::size_t lanes = (width + kLanes - 1) / kLanes * kLanes;
    const std::size_t rows = lanes;
    const std::size_t stride = lanes + kSide - 1;
    // The search window as floats, and each row's sums (and sums of squares) over the
    // patch's width at every place: the frame's own mean and spread at each place follow
    // from them without summing the patch's area again.
    region_.assign((rows + kSide - 1) * stride, 0.0f);
    row_sums_.resize(side * width);
    row_squares_.resize(side * width);
    for (std::size_t y = 0; y < side; ++y) {
        const unsigned char* row =
            image.ptr<unsigned char>(origin.y + static_cast<int>(y)) + origin.x;
        float* out = &region_[y * stride];
        int sum = 0;
        int squares = 0;
        for (std::size_t x = 0; x < side; ++x) {
            const int value = row[x];
            out[x] = static_cast<float>(value);
            sum += value;
            squares += value * value;
            if (x + 1 >= kSide) {
                const std::size_t place = x + 1 - kSide;
                row_sums_[y * width + place] = sum;
                row_squares_[y * width + place] = squares;
                const int leaving = row[place];
                sum -= leaving;
                squares -= leaving * leaving;
            }
        }
    }
    // The patch is zero-mean, so the products need no mean of the frame's window. Places
    // are worked on in blocks of four rows by four columns, each block's sums kept apart so
    // that the multiply-adds do not wait on each other.
    products_.assign(rows * lanes, 0.0f);
    for (std::size_t dy = 0; dy < rows; dy += kLanes) {
        for (std::size_t dx = 0; dx < lanes; dx += kLanes) {
            float block[kLanes][kLanes] = {};
            for (std::size_t v = 0; v < kSide; ++v) {
                const float* p = &patch_[v * kSide];
                const float* first = &region_[(dy + v) * stride + dx];
                for (std::size_t u = 0; u < kSide; ++u) {
                    const float weight = p[u];
                    for (std::size_t row = 0; row < kLanes; ++row) {
                        const float* run = first + row * stride + u;
                        for (std::size_t lane = 0; lane < kLanes; ++lane)
                            block[row][lane] += run[lane] * weight;
                    }
                }
            }
            for (std::size_t row = 0; row < kLanes; ++row) {
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    products_[(dy + row) * lanes + dx + lane] = block[row][lane];
            }
        }
    }
    scores_.assign(width * width, -1.0f);
    for (std::size_t dy = 0; dy < width; ++dy) {
        for (std::size_t dx = 0; dx < width; ++dx) {
            int sum = 0;
            int squares = 0;
            for (std::size_t v = 0; v < kSide; ++v) {
                sum += row_sums_[(dy + v) * width + dx];
                squares += row_squares_[(dy + v) * width + dx];
            }
            const double spread =
                static_cast<double>(squares) - static_cast<double>(sum) * sum / kCount;
            if (spread > 1.0)
                scores_[dy * width + dx] =
                    static_cast<float>(static_cast<double>(products_[dy * lanes + dx]) /
                                       (std::sqrt(spread) * patch_norm_));
        }
    }
}

}  // namespace vision

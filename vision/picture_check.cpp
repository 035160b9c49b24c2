#include "vision/picture_check.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "vision/target_geometry.h"

namespace vision {
namespace {

constexpr int kGrid = 5;  // cells a side
constexpr int kMinCellPixels = 24;
constexpr double kMinCellSpread = 6.0;  // grey levels (standard deviation) of the picture
constexpr int kMinCells = 5;            // textured cells needed to tell
// Where the picture has print but the frame is this flat, something covers the page: the
// cell is left out, unless most are.
constexpr double kMaxCoverSpread = 4.0;
constexpr double kMinUncovered = 0.4;
// The score is the correlation this far up the cells' order, worst first: a hand over a
// quarter of the page, or glare, takes the cells below it.
constexpr double kScoreRank = 0.4;

cv::Matx33d Scaling(double factor) {
    return {factor, 0, 0, 0, factor, 0, 0, 0, 1};
}

}  // namespace

PictureCheck::PictureCheck(const cv::Mat& picture) {
    if (picture.empty())
        return;
    levels_.push_back(picture);
    while (std::min(levels_.back().cols, levels_.back().rows) >= kCheckSide / 2) {
        cv::Mat half;
        cv::pyrDown(levels_.back(), half);
        levels_.push_back(std::move(half));
    }
    cells_.create(kGrid, kGrid, CV_8U);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
            cells_.at<unsigned char>(y, x) = static_cast<unsigned char>(1 + y * kGrid + x);
}

std::optional<double> PictureCheck::Agreement(const FramePyramid& frame,
                                              const cv::Matx33d& homography) {
    if (levels_.empty() || frame.Empty())
        return std::nullopt;
    const cv::Size picture = levels_[0].size();
    const std::vector<cv::Point2f> quad = OutlineIn(levels_[0].size(), homography);
    const cv::Rect box = cv::boundingRect(quad);
    // The frame level where the page's box spans at most kCheckSide pixels.
    int level = 0;
    while (level + 1 < frame.LevelCount() &&
           std::max(box.width, box.height) > (kCheckSide << level))
        ++level;
    const double to_level = 1.0 / static_cast<double>(1 << level);
    const cv::Mat& image = frame.Level(level);
    const cv::Rect roi =
        cv::Rect(cv::Point(static_cast<int>(std::floor(box.x * to_level)),
                           static_cast<int>(std::floor(box.y * to_level))),
                 cv::Point(static_cast<int>(std::ceil((box.x + box.width) * to_level)),
                           static_cast<int>(std::ceil((box.y + box.height) * to_level)))) &
        cv::Rect(0, 0, image.cols, image.rows);
    if (roi.area() < kMinCells * kMinCellPixels)
        return std::nullopt;
    // The picture level no smaller than the page as the frame level shows it, so the warp
    // reduces by less than a factor of two and aliases nothing away.
    const double page_side = std::sqrt(std::abs(cv::contourArea(quad))) * to_level;
    const double picture_side = std::sqrt(static_cast<double>(picture.area()));
    int source = 0;
    while (source + 1 < static_cast<int>(levels_.size()) &&
           picture_side / static_cast<double>(2 << source) >= page_side)
        ++source;
    const cv::Mat& from = levels_[static_cast<std::size_t>(source)];
    const cv::Matx33d shift(1, 0, -roi.x, 0, 1, -roi.y, 0, 0, 1);
    const cv::Matx33d from_source = Scaling(static_cast<double>(picture.width) / from.cols);
    const cv::Matx33d warp = shift * Scaling(to_level) * homography * from_source;
    // Replicated past its edge: the cells' labels reach half a pixel beyond the page, and a
    // black seam there would pass for print.
    cv::warpPerspective(from, view_, cv::Mat(warp), roi.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    const cv::Matx33d from_cells(static_cast<double>(picture.width) / kGrid, 0, 0, 0,
                                 static_cast<double>(picture.height) / kGrid, 0, 0, 0, 1);
    cv::warpPerspective(cells_, labels_,
                        cv::Mat(shift * Scaling(to_level) * homography * from_cells), roi.size(),
                        cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
    // Per cell: n, sum f, sum v, sum ff, sum vv, sum fv (f the frame, v the warped picture).
    constexpr int kSums = 6;
    sums_.assign(static_cast<std::size_t>(kGrid * kGrid * kSums), 0.0);
    const cv::Mat region = image(roi);
    for (int y = 0; y < roi.height; ++y) {
        const unsigned char* f = region.ptr<unsigned char>(y);
        const unsigned char* v = view_.ptr<unsigned char>(y);
        const unsigned char* l = labels_.ptr<unsigned char>(y);
        for (int x = 0; x < roi.width; ++x) {
            if (l[x] == 0)
                continue;
            double* s = &sums_[static_cast<std::size_t>((l[x] - 1) * kSums)];
            const double a = f[x];
            const double b = v[x];
            s[0] += 1;
            s[1] += a;
            s[2] += b;
            s[3] += a * a;
            s[4] += b * b;
            s[5] += a * b;
        }
    }
    scores_.clear();
    int textured = 0;
    for (int cell = 0; cell < kGrid * kGrid; ++cell) {
        const double* s = &sums_[static_cast<std::size_t>(cell * kSums)];
        const double n = s[0];
        if (n < kMinCellPixels)
            continue;
        const double var_view = s[4] / n - (s[2] / n) * (s[2] / n);
        if (var_view < kMinCellSpread * kMinCellSpread)
            continue;  // blank paper: it agrees with anything
        ++textured;
        const double var_frame = s[3] / n - (s[1] / n) * (s[1] / n);
        if (var_frame < kMaxCoverSpread * kMaxCoverSpread)
            continue;  // print under something flat: a hand, a glare
        const double covariance = s[5] / n - (s[1] / n) * (s[2] / n);
        scores_.push_back(covariance / std::sqrt(var_frame * var_view));
    }
    if (textured < kMinCells)
        return std::nullopt;
    // Covered almost everywhere (or the fit lies on something flat): no sight of the page.
    if (static_cast<double>(scores_.size()) < kMinUncovered * textured)
        return 0.0;
    const auto rank = scores_.begin() +
                      static_cast<std::ptrdiff_t>(kScoreRank * static_cast<double>(scores_.size()));
    std::nth_element(scores_.begin(), rank, scores_.end());
    return *rank;
}

}  // namespace vision

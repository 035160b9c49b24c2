#include "vision/feature_selection.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace vision {
namespace {

// How the page is seen in one of the views it is scored in.
struct ViewSetting {
    double long_side;  // the page's long side in the view, pixels
    double turn;       // in-plane turn, degrees
    double far_edge;   // the top edge's length over the bottom's (a tilt away from the camera)
    double blur;       // Gaussian sigma, 0 for none
};

// From near to far, at many turns, some tilted, some out of focus: the range of views the
// detector is asked to recognise a page in.
constexpr std::array kViews = {
    ViewSetting{440, 0, 1.0, 0},     ViewSetting{440, 150, 0.7, 1.2},
    ViewSetting{300, 60, 1.0, 1.6},  ViewSetting{300, 250, 0.6, 0},
    ViewSetting{200, 20, 0.8, 1.0},  ViewSetting{200, 200, 1.0, 0},
    ViewSetting{140, 100, 1.0, 0.8}, ViewSetting{140, 300, 0.8, 0},
};
const cv::Size kViewFrame(640, 480);
constexpr int kViewFrameFeatures = 2000;
// A frame keypoint counts for a page keypoint when it lies this close to where the view puts
// it, names it as its nearest within kMaxDistance bits, and the next nearest of the page is
// clearly farther (kRatio).
constexpr double kLandingRadius = 4.0;
constexpr int kMaxDistance = 64;
constexpr float kRatio = 0.8f;
constexpr int kCells = 8;

cv::Matx33d ViewHomography(cv::Size picture, const ViewSetting& view) {
    const double scale = view.long_side / std::max(picture.width, picture.height);
    const double half_w = 0.5 * picture.width * scale;
    const double half_h = 0.5 * picture.height * scale;
    const double top = half_w * view.far_edge;
    const std::array<cv::Point2d, 4> local = {
        cv::Point2d(-top, -half_h), {top, -half_h}, {half_w, half_h}, {-half_w, half_h}};
    const double radians = view.turn * CV_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    std::array<cv::Point2f, 4> from = {
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(picture.width), 0),
        cv::Point2f(static_cast<float>(picture.width), static_cast<float>(picture.height)),
        cv::Point2f(0, static_cast<float>(picture.height))};
    std::array<cv::Point2f, 4> to;
    for (std::size_t i = 0; i < 4; ++i) {
        to[i] = cv::Point2f(
            static_cast<float>(0.5 * kViewFrame.width + c * local[i].x - s * local[i].y),
            static_cast<float>(0.5 * kViewFrame.height + s * local[i].x + c * local[i].y));
    }
    return cv::Matx33d(cv::getPerspectiveTransform(from.data(), to.data()));
}

// Per page keypoint, the number of views that find it where it should be.
std::vector<int> Repeatability(const cv::Mat& grey_picture, const PageFeatures& all) {
    std::vector<int> hits(all.keypoints.size(), 0);
    std::vector<cv::Point2f> sources;
    for (const auto& keypoint : all.keypoints)
        sources.push_back(keypoint.pt);
    const cv::BFMatcher matcher(cv::NORM_HAMMING);
    for (const ViewSetting& setting : kViews) {
        const cv::Matx33d homography = ViewHomography(grey_picture.size(), setting);
        cv::Mat view;
        cv::warpPerspective(grey_picture, view, cv::Mat(homography), kViewFrame, cv::INTER_AREA,
                            cv::BORDER_CONSTANT, cv::Scalar(128));
        if (setting.blur > 0)
            cv::GaussianBlur(view, view, cv::Size(), setting.blur);
        const PageFeatures frame = ExtractFrameFeatures(view, kViewFrameFeatures);
        if (frame.Empty())
            continue;
        std::vector<cv::Point2f> projected;
        cv::perspectiveTransform(sources, projected, cv::Mat(homography));
        std::vector<std::vector<cv::DMatch>> matches;
        matcher.knnMatch(frame.descriptors, all.descriptors, matches, 2);
        std::vector<char> seen(all.keypoints.size(), 0);
        for (const auto& pair : matches) {
            if (pair.empty() || pair[0].distance > kMaxDistance)
                continue;
            if (pair.size() > 1 && pair[0].distance >= kRatio * pair[1].distance)
                continue;
            const auto page = static_cast<std::size_t>(pair[0].trainIdx);
            const cv::Point2f at = frame.keypoints[static_cast<std::size_t>(pair[0].queryIdx)].pt;
            if (seen[page] || cv::norm(at - projected[page]) > kLandingRadius)
                continue;
            seen[page] = 1;
            ++hits[page];
        }
    }
    return hits;
}

}  // namespace

PageFeatures SelectDistinctiveFeatures(const cv::Mat& grey_picture, const PageFeatures& all,
                                       int keep) {
    if (static_cast<int>(all.keypoints.size()) <= keep || grey_picture.empty())
        return all;
    const std::vector<int> hits = Repeatability(grey_picture, all);
    std::vector<int> order(all.keypoints.size());
    std::iota(order.begin(), order.end(), 0);
    const auto at = [](const auto& list, int i) -> const auto& {
        return list[static_cast<std::size_t>(i)];
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (at(hits, a) != at(hits, b))
            return at(hits, a) > at(hits, b);
        return at(all.keypoints, a).response > at(all.keypoints, b).response;
    });
    // A share of the budget per cell of the page first, for keypoints found at least once,
    // then the best of the rest.
    const int per_cell = std::max(1, keep / (2 * kCells * kCells));
    std::vector<int> taken(kCells * kCells, 0);
    std::vector<char> chosen(all.keypoints.size(), 0);
    int count = 0;
    const auto cell_of = [&](cv::Point2f p) {
        const int x = std::clamp(
            static_cast<int>(p.x * kCells / static_cast<float>(grey_picture.cols)), 0, kCells - 1);
        const int y = std::clamp(
            static_cast<int>(p.y * kCells / static_cast<float>(grey_picture.rows)), 0, kCells - 1);
        return static_cast<std::size_t>(y * kCells + x);
    };
    for (const int i : order) {
        if (at(hits, i) == 0)
            break;
        int& in_cell = taken[cell_of(at(all.keypoints, i).pt)];
        if (in_cell < per_cell) {
            ++in_cell;
            chosen[static_cast<std::size_t>(i)] = 1;
            ++count;
        }
    }
    for (std::size_t k = 0; k < order.size() && count < keep; ++k) {
        char& is_chosen = chosen[static_cast<std::size_t>(order[k])];
        if (!is_chosen) {
            is_chosen = 1;
            ++count;
        }
    }
    PageFeatures selected;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (!chosen[i])
            continue;
        selected.keypoints.push_back(all.keypoints[i]);
        selected.descriptors.push_back(all.descriptors.row(static_cast<int>(i)));
    }
    return selected;
}

}  // namespace vision

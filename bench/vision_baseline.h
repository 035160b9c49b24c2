#pragma once
// What the vision benches share: the plain OpenCV baseline they measure ours against, the
// 60-degree camera the feeds are rendered through, and the figures' arithmetic.
//
// The baseline: ORB with the same budget as ours (1,000 features a page, 2,000 a frame),
// brute-force Hamming matching of the frame's descriptors over all pages' descriptors at
// once, ratio 0.8, the 4 pages with most votes verified by RANSAC homography with 15
// agreeing points and a plausible quad. Every frame on its own: no tracking.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

#include "vision/target_geometry.h"

namespace bench_vision {

inline vision::Camera CameraOf(int width, int height) {
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    return {cv::Matx33d(fy, 0, 0.5 * width, 0, fy, 0.5 * height, 0, 0, 1), {}};
}

inline double WorstCorner(const vision::Corners& found, const vision::Corners& truth) {
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i)
        worst = std::max(worst, static_cast<double>(cv::norm(found[i] - truth[i])));
    return worst;
}

// The value at fraction `p` of the sorted values (-1 when there are none).
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

class Baseline {
  public:
    struct PageData {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        cv::Size size;
    };

    // `pictures`: the pages in grey.
    explicit Baseline(const std::vector<cv::Mat>& pictures)
        : orb_(cv::ORB::create(1000)), frame_orb_(cv::ORB::create(2000)) {
        std::vector<cv::Mat> rows;
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            PageData data;
            data.size = pictures[p].size();
            orb_->detectAndCompute(pictures[p], cv::noArray(), data.keypoints, data.descriptors);
            for (const auto& k : data.keypoints)
                owners_.push_back({static_cast<int>(p), k.pt});
            if (!data.descriptors.empty())
                rows.push_back(data.descriptors);
            pages_.push_back(std::move(data));
        }
        if (!rows.empty()) {
            cv::Mat stacked;
            cv::vconcat(rows, stacked);
            matcher_.add(stacked);
            matcher_.train();
        }
    }

    // Corners of each page found, by page index (and the picture-to-frame homographies).
    std::map<int, vision::Corners> Detect(const cv::Mat& grey,
                                          std::map<int, cv::Mat>* homographies = nullptr) const {
        std::map<int, vision::Corners> found;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        frame_orb_->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
        if (descriptors.empty() || owners_.empty())
            return found;
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(descriptors, knn, 2);
        std::map<int, std::pair<std::vector<cv::Point2f>, std::vector<cv::Point2f>>> votes;
        for (const auto& pair : knn) {
            if (pair.size() == 2 && pair[0].distance < 0.8f * pair[1].distance) {
                const Owner& o = owners_[static_cast<std::size_t>(pair[0].trainIdx)];
                votes[o.page].first.push_back(o.point);
                votes[o.page].second.push_back(
                    keypoints[static_cast<std::size_t>(pair[0].queryIdx)].pt);
            }
        }
        std::vector<std::pair<std::size_t, int>> ranked;
        for (const auto& [page, points] : votes)
            ranked.push_back({points.first.size(), page});
        std::sort(ranked.rbegin(), ranked.rend());
        for (std::size_t r = 0; r < std::min<std::size_t>(4, ranked.size()); ++r) {
            const int page = ranked[r].second;
            const auto& [from, to] = votes[page];
            if (from.size() < 15)
                continue;
            std::vector<unsigned char> inliers;
            const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 4.0, inliers);
            if (h.empty() || std::count(inliers.begin(), inliers.end(), 1) < 15)
                continue;
            const cv::Size size = pages_[static_cast<std::size_t>(page)].size;
            std::vector<cv::Point2f> corners = {
                {0, 0},
                {static_cast<float>(size.width), 0},
                {static_cast<float>(size.width), static_cast<float>(size.height)},
                {0, static_cast<float>(size.height)}};
            cv::perspectiveTransform(corners, corners, h);
            vision::Corners quad{};
            std::copy(corners.begin(), corners.end(), quad.begin());
            if (vision::IsPlausibleQuad(quad, grey.size())) {
                found[page] = quad;
                if (homographies)
                    (*homographies)[page] = h;
            }
        }
        return found;
    }
    const PageData& Page(int p) const { return pages_[static_cast<std::size_t>(p)]; }

  private:
    struct Owner {
        int page;
        cv::Point2f point;
    };
    cv::Ptr<cv::ORB> orb_;
    cv::Ptr<cv::ORB> frame_orb_;
    std::vector<PageData> pages_;
    std::vector<Owner> owners_;
    mutable cv::BFMatcher matcher_{cv::NORM_HAMMING};
};

}  // namespace bench_vision

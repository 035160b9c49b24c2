#include "vision/page_detector.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include "vision/cylinder_align.h"
#include "vision/cylinder_fit.h"
#include "vision/page_outline.h"
#include "vision/picture_align.h"

namespace vision {
namespace {

// The share of the picture's area that the points' convex hull covers.
double Spread(const std::vector<cv::Point2f>& picture_points, cv::Size picture) {
    if (picture_points.size() < 3 || picture.area() <= 0)
        return 0;
    std::vector<cv::Point2f> hull;
    cv::convexHull(picture_points, hull);
    return std::abs(cv::contourArea(hull)) / static_cast<double>(picture.area());
}

// Where `homography` puts the page's keypoints.
std::vector<cv::Point2f> KeypointsThrough(const PageFeatures& page, const cv::Matx33d& homography) {
    std::vector<cv::Point2f> sources;
    for (const auto& keypoint : page.keypoints)
        sources.push_back(keypoint.pt);
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(sources, projected, cv::Mat(homography));
    return projected;
}

}  // namespace

void MatchWhereTheFitSays(const PageFeatures& page, const PageFeatures& frame, cv::Size size,
                          const std::vector<cv::Point2f>& projected, float radius,
                          std::vector<cv::Point2f>& picture_points,
                          std::vector<cv::Point2f>& frame_points) {
    constexpr int kGuidedDistance = 64;
    // Frame keypoints by square cells as wide as the radius: a projection looks at 3 x 3.
    const int columns = static_cast<int>(std::ceil(static_cast<float>(size.width) / radius)) + 1;
    const int rows = static_cast<int>(std::ceil(static_cast<float>(size.height) / radius)) + 1;
    const auto cell_of = [&](cv::Point2f p) {
        return std::pair{static_cast<int>(std::floor(p.x / radius)),
                         static_cast<int>(std::floor(p.y / radius))};
    };
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(columns * rows));
    for (std::size_t i = 0; i < frame.keypoints.size(); ++i) {
        const auto [x, y] = cell_of(frame.keypoints[i].pt);
        if (x >= 0 && y >= 0 && x < columns && y < rows)
            cells[static_cast<std::size_t>(y * columns + x)].push_back(static_cast<int>(i));
    }
    // Per frame keypoint, its nearest page keypoint so far: distance and number.
    std::vector<std::pair<int, int>> taken(frame.keypoints.size(), {kGuidedDistance + 1, -1});
    for (std::size_t p = 0; p < projected.size(); ++p) {
        const auto [cx, cy] = cell_of(projected[p]);
        int best = kGuidedDistance + 1;
        int best_frame = -1;
        for (int y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1); ++y) {
            for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1); ++x) {
                for (const int f : cells[static_cast<std::size_t>(y * columns + x)]) {
                    const cv::Point2f at = frame.keypoints[static_cast<std::size_t>(f)].pt;
                    if (cv::norm(at - projected[p]) > static_cast<double>(radius))
                        continue;
                    const int distance =
                        cv::hal::normHamming(page.descriptors.ptr(static_cast<int>(p)),
                                             frame.descriptors.ptr(f), page.descriptors.cols);
                    if (distance < best) {
                        best = distance;
                        best_frame = f;
                    }
                }
            }
        }
        if (best_frame >= 0 && best < taken[static_cast<std::size_t>(best_frame)].first)
            taken[static_cast<std::size_t>(best_frame)] = {best, static_cast<int>(p)};
    }
    picture_points.clear();
    frame_points.clear();
    for (std::size_t f = 0; f < taken.size(); ++f) {
        if (taken[f].second < 0)
            continue;
        picture_points.push_back(page.keypoints[static_cast<std::size_t>(taken[f].second)].pt);
        frame_points.push_back(frame.keypoints[f].pt);
    }
}

void MatchWhereTheFitSays(const PageFeatures& page, const PageFeatures& frame, cv::Size size,
                          const cv::Matx33d& homography, float radius,
                          std::vector<cv::Point2f>& picture_points,
                          std::vector<cv::Point2f>& frame_points) {
    MatchWhereTheFitSays(page, frame, size, KeypointsThrough(page, homography), radius,
                         picture_points, frame_points);
}

namespace {

// How far off, in frame pixels, a verified fit from keypoints may be at the page's corners:
// keypoints found on the coarse levels of the frame and of the picture are a pixel or two off
// each, and a fit to matches bunched in one part of a page tilts at its far corners.
constexpr int kDetectionReach = 10;

// Whether `aligned` keeps every corner of the page within reach of where `fit` put it: an
// alignment that went further followed some other print.
bool NearFit(const TargetModel& model, const cv::Matx33d& fit, const cv::Matx33d& aligned) {
    const std::vector<cv::Point2f> before = OutlineIn(model.picture, fit);
    const std::vector<cv::Point2f> after = OutlineIn(model.picture, aligned);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (cv::norm(before[i] - after[i]) > 1.5 * kDetectionReach)
            return false;
    return true;
}

// Where the fit puts the page's keypoints: through its homography for a page, through its
// pose for a label (the side facing away from the camera off the frame).
std::vector<cv::Point2f> Projected(const PageFeatures& page, const TargetModel& model,
                                   const Camera& camera, const TargetFit& fit) {
    if (model.shape == TargetModel::Shape::Plane)
        return KeypointsThrough(page, fit.homography);
    std::vector<cv::Point2f> sources;
    for (const auto& keypoint : page.keypoints)
        sources.push_back(keypoint.pt);
    return ProjectFacing(model, camera, fit.rvec, fit.tvec, sources);
}

// The plane's fit moved to `homography`, when its corners still make a page's shape.
bool MoveFit(const TargetModel& model, const Camera& camera, const cv::Matx33d& homography,
             cv::Size frame, TargetFit& fit) {
    const auto pixels = model.CornerPixels();
    std::vector<cv::Point2f> source(pixels.begin(), pixels.end());
    std::vector<cv::Point2f> projected;
    cv::perspectiveTransform(source, projected, cv::Mat(homography));
    Corners corners{};
    std::copy(projected.begin(), projected.end(), corners.begin());
    if (!IsPlausibleQuad(corners, frame))
        return false;
    fit.homography = homography;
    fit.corners = corners;
    SolvePose(model, camera, fit);
    return true;
}

// The fit's corners moved onto the paper's edges where the frame shows them: the print pins
// the fit where it is, the edges where it is not.
void PinToOutline(const TargetModel& model, const Camera& camera, const cv::Mat& frame,
                  double reach, TargetFit& fit) {
    OutlineOptions options;
    options.reach = reach;
    const auto outline = RefineOutline(frame, fit.corners, options);
    if (!outline)
        return;
    const auto pixels = model.CornerPixels();
    const cv::Mat homography = cv::getPerspectiveTransform(pixels.data(), outline->data());
    if (!homography.empty())
        MoveFit(model, camera, cv::Matx33d(homography), frame.size(), fit);
}

}  // namespace

std::vector<Detection> DetectPages(const FramePyramid& pyramid, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options) {
    std::vector<Detection> found;
    const PageFeatures frame = ExtractFrameFeatures(pyramid, options.frame_features);
    if (frame.Empty())
        return found;
    const cv::Size size = pyramid.Size();
    for (const PageCandidate& candidate :
         index.Query(frame, options.ratio, options.min_inliers, options.max_candidates, skip)) {
        const DetectorPage& page = pages[static_cast<std::size_t>(candidate.page)];
        std::vector<cv::Point2f> picture_points;
        std::vector<cv::Point2f> frame_points;
        for (const PageMatch& m : candidate.matches) {
            picture_points.push_back(m.picture_point);
            frame_points.push_back(frame.keypoints[static_cast<std::size_t>(m.frame_point)].pt);
        }
        auto fit =
            FitTarget(page.model, camera, picture_points, frame_points, options.min_inliers, size);
        if (!fit)
            continue;
        // A fit from matches gathered in one part of the page can be pixels off at its far
        // corners: the page's points are matched again where the fit puts them, all over the
        // page, and fitted again while that finds more of them.
        const bool plane = page.model.shape == TargetModel::Shape::Plane;
        if (page.features) {
            if (fit->inlier_count < options.min_page_inliers)
                continue;
            std::vector<cv::Point2f> guided_picture;
            std::vector<cv::Point2f> guided_frame;
            for (const float radius : {8.0f, 4.0f}) {
                MatchWhereTheFitSays(*page.features, frame, size,
                                     Projected(*page.features, page.model, camera, *fit), radius,
                                     guided_picture, guided_frame);
                auto refit = FitTarget(page.model, camera, guided_picture, guided_frame,
                                       options.min_inliers, size, plane ? nullptr : &*fit);
                if (!refit || refit->inlier_count <= fit->inlier_count)
                    break;
                fit = std::move(refit);
                picture_points = guided_picture;
                frame_points = guided_frame;
            }
        }
        Detection detection;
        detection.page = candidate.page;
        for (std::size_t i = 0; i < fit->inliers.size(); ++i) {
            if (fit->inliers[i]) {
                detection.picture_points.push_back(picture_points[i]);
                detection.frame_points.push_back(frame_points[i]);
            }
        }
        if (Spread(detection.picture_points, page.model.picture) < options.min_spread)
            continue;
        if (plane && page.picture) {
            PictureAlign align(*page.picture);
            if (const auto aligned = align.Align(pyramid, fit->homography, kDetectionReach);
                aligned && NearFit(page.model, fit->homography, aligned->homography))
                detection.aligned = MoveFit(page.model, camera, aligned->homography, size, *fit);
            // An alignment leaves the corners a pixel or so off at most; a fit from keypoints
            // alone, several.
            PinToOutline(page.model, camera, pyramid.Image(), detection.aligned ? 4 : 8, *fit);
        } else if (page.picture && !AlignLabelFit(*page.picture, page.model, pyramid, camera,
                                                  detection.picture_points, *fit)) {
            // A label's print repeats round it (columns of letters, stripes): a pose the
            // picture itself does not confirm may be a turn or a row off.
            continue;
        }
        detection.fit = std::move(*fit);
        found.push_back(std::move(detection));
    }
    // Most agreeing matches first; a later one on the same place of the frame is a lookalike.
    std::stable_sort(found.begin(), found.end(), [](const Detection& a, const Detection& b) {
        return a.fit.inlier_count > b.fit.inlier_count;
    });
    std::vector<Detection> kept;
    for (auto& detection : found) {
        const bool taken = std::any_of(kept.begin(), kept.end(), [&](const Detection& k) {
            return QuadOverlap(k.fit.corners, detection.fit.corners) > kLookalikeOverlap;
        });
        if (!taken)
            kept.push_back(std::move(detection));
    }
    return kept;
}

std::vector<Detection> DetectPages(const cv::Mat& grey, const PageIndex& index,
                                   const std::vector<DetectorPage>& pages, const Camera& camera,
                                   const std::set<int>& skip, const DetectorOptions& options) {
    FramePyramid pyramid;
    pyramid.Build(grey, FlowDerivatives::No);
    return DetectPages(pyramid, index, pages, camera, skip, options);
}

}  // namespace vision

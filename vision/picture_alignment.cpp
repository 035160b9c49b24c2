/*
 * Refits a homography by drawing the picture into the frame's area and measuring how far small
 * patches sit from where they were drawn. AlignToPicture picks a picture level, moves the fit and
 * the points into that level's pixels, and runs AlignOnce per search radius, each pass starting
 * from the last one's result. AlignOnce turns the points into pairs of picture and frame positions
 * and fits a new homography to them. The wide pass has to come first, since the narrow one finds
 * only shifts of about a pixel. Nothing is kept between calls.
 */
#include "vision/picture_alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace vision {
namespace {

constexpr int kPatchRadius = 6;  // 13 x 13 patches of the drawn picture
// Patches are looked for this far from where the fit puts them: widely first, then close by.
constexpr std::array kSearchRadii = {6, 2};
constexpr double kMinCorrelation = 0.8;
// The correlation is divided by the patch's own deviation, so on nearly flat paper noise would
// decide the peak.
constexpr double kMinPatchContrast = 8.0;  // grey levels (standard deviation)
// Applied twice in AlignOnce: to the patches found, then to those RANSAC keeps.
constexpr int kMinPatches = 12;
constexpr std::size_t kMaxPatches = 300;
constexpr double kMaxCornerShift = 10.0;  // pixels
constexpr double kInlierPixels = 1.0;

// Frame pixels per picture pixel where the fit puts the picture's centre.
double LocalScale(const cv::Matx33d& h, cv::Size picture) {
    // Steps one pixel right and one down from the centre; the root of the parallelogram's area
    // they span is the scale. Steps of length 0.5 at right angles give area 0.25 and scale 0.5.
    // The absolute value lets a mirrored fit through.
    const cv::Point2d c(picture.width / 2.0, picture.height / 2.0);
    const auto at = [&](cv::Point2d p) {
        const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1);
        return cv::Point2d(v[0] / v[2], v[1] / v[2]);
    };
    const cv::Point2d o = at(c);
    const cv::Point2d dx = at(c + cv::Point2d(1, 0)) - o;
    const cv::Point2d dy = at(c + cv::Point2d(0, 1)) - o;
    return std::sqrt(std::abs(dx.x * dy.y - dx.y * dy.x));
}

cv::Point2f Project(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// The offset of a peak at `v0` with neighbours `vm` and `vp`, from a parabola through them.
double PeakOffset(double vm, double v0, double vp) {
    // Negative at a true peak. With 0.80, 0.90, 0.86 it is -0.14 and the offset is 0.5 * -0.06 /
    // -0.14, about 0.21 towards `vp`.
    const double denominator = vm - 2.0 * v0 + vp;
    if (std::abs(denominator) < 1e-9)
        return 0;
    return std::clamp(0.5 * (vm - vp) / denominator, -0.5, 0.5);
}

// One pass: `h` (picture level pixels -> frame pixels) fitted again to where patches are.
std::optional<cv::Matx33d> AlignOnce(const cv::Mat& picture, const cv::Mat& frame,
                                     const cv::Matx33d& h, const std::vector<cv::Point2f>& points,
                                     int search) {
    const std::array<cv::Point2f, 4> corners = {
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(picture.cols), 0),
        cv::Point2f(static_cast<float>(picture.cols), static_cast<float>(picture.rows)),
        cv::Point2f(0, static_cast<float>(picture.rows))};
    std::vector<cv::Point2f> quad;
    for (const auto& c : corners)
        quad.push_back(Project(h, c));
    // Room for a patch centred on the page's edge to be searched for in full, with a pixel to
    // spare: 13 for a search of 6.
    const int margin = kPatchRadius + search + 1;
    const cv::Rect area =
        (cv::boundingRect(quad) + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
        cv::Rect(0, 0, frame.cols, frame.rows);
    if (area.width <= 2 * margin || area.height <= 2 * margin)
        return std::nullopt;
    // The picture and its coverage, drawn into the area as the fit says.
    const cv::Matx33d to_area = cv::Matx33d(1, 0, -area.x, 0, 1, -area.y, 0, 0, 1) * h;
    cv::Mat drawn;
    cv::Mat covered;
    // Drawn in the same pixel grid as `seen`, so an unchanged position in both means no shift.
    cv::warpPerspective(picture, drawn, cv::Mat(to_area), area.size(), cv::INTER_LINEAR);
    // Nearest-neighbour keeps this mask at 0 or 255, so counting non-zero pixels tells whether a
    // patch lies wholly on the picture.
    cv::warpPerspective(cv::Mat(picture.size(), CV_8U, cv::Scalar(255)), covered, cv::Mat(to_area),
                        area.size(), cv::INTER_NEAREST);
    const cv::Mat seen = frame(area);
    std::vector<cv::Point2f> from;
    std::vector<cv::Point2f> to;
    // Strides through the list rather than cutting it short: 900 points give a step of 3. Short
    // lists need the floor of 1 for the loop to advance.
    const std::size_t step = std::max<std::size_t>(1, points.size() / kMaxPatches);
    for (std::size_t i = 0; i < points.size(); i += step) {
        const cv::Point2f q = Project(to_area, points[i]);
        const cv::Point centre(static_cast<int>(std::lround(q.x)),
                               static_cast<int>(std::lround(q.y)));
        const cv::Rect patch(centre.x - kPatchRadius, centre.y - kPatchRadius, 2 * kPatchRadius + 1,
                             2 * kPatchRadius + 1);
        const cv::Rect window =
            patch + cv::Size(2 * search, 2 * search) - cv::Point(search, search);
        // A window past the area's edge cannot be cut out of the matrices, so it must fit
        // entirely.
        if ((window & cv::Rect(0, 0, area.width, area.height)) != window)
            continue;
        // A patch over the picture's edge would hold the warp's black border, which the frame does
        // not show.
        if (cv::countNonZero(covered(patch)) != patch.area())
            continue;
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(drawn(patch), mean, deviation);
        if (deviation[0] < kMinPatchContrast)
            continue;
        cv::Mat score;
        // The score is 2 * search + 1 places a side (13 for a search of 6), and index `search`
        // stands for no shift.
        cv::matchTemplate(seen(window), drawn(patch), score, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        // A peak on the rim may be the slope of one further out, and PeakOffset needs a neighbour
        // on either side.
        if (best < kMinCorrelation || at.x == 0 || at.y == 0 || at.x == score.cols - 1 ||
            at.y == score.rows - 1)
            continue;
        const auto value = [&](int dy, int dx) {
            return static_cast<double>(score.at<float>(at.y + dy, at.x + dx));
        };
        const double dx = PeakOffset(value(0, -1), value(0, 0), value(0, 1));
        const double dy = PeakOffset(value(-1, 0), value(0, 0), value(1, 0));
        // With a search of 6, a peak at 8 and an offset of 0.2 give a shift of 2.2. It is added to
        // the unrounded `q`, because the drawn patch holds the point at `q`, not at `centre`.
        const cv::Point2d shift(at.x - search + dx, at.y - search + dy);
        from.push_back(points[i]);
        to.push_back(cv::Point2f(static_cast<float>(static_cast<double>(q.x) + shift.x + area.x),
                                 static_cast<float>(static_cast<double>(q.y) + shift.y + area.y)));
    }
    if (static_cast<int>(from.size()) < kMinPatches)
        return std::nullopt;
    cv::Mat inliers;
    const cv::Mat found = cv::findHomography(from, to, cv::RANSAC, kInlierPixels, inliers);
    if (found.empty() || cv::countNonZero(inliers) < kMinPatches)
        return std::nullopt;
    std::vector<cv::Point2f> kept_from;
    std::vector<cv::Point2f> kept_to;
    for (int i = 0; i < inliers.rows; ++i) {
        if (inliers.at<unsigned char>(i)) {
            kept_from.push_back(from[static_cast<std::size_t>(i)]);
            kept_to.push_back(to[static_cast<std::size_t>(i)]);
        }
    }
    // Plain least squares over the inliers alone, averaging their errors; RANSAC's own fit stands
    // in if this one fails.
    const cv::Mat refined = cv::findHomography(kept_from, kept_to, 0);
    return cv::Matx33d(refined.empty() ? found : refined);
}

}  // namespace

std::optional<cv::Matx33d> AlignToPicture(const cv::Mat& picture, const cv::Mat& frame,
                                          const cv::Matx33d& homography,
                                          const std::vector<cv::Point2f>& picture_points) {
    if (picture.empty() || frame.empty() || picture_points.empty())
        return std::nullopt;
    // The picture's pyramid level nearest the frame's scale, so that the drawn patches hold
    // the detail the frame can show, no more.
    cv::Mat level = picture;
    double factor = 1.0;  // picture pixels per level pixel
    // For a scale of 0.25 the product goes 0.25, 0.5, 1.0 and stops at factor 4. Small levels stop
    // it earlier, to leave enough pixels for patches.
    while (LocalScale(homography, picture.size()) * factor < 0.6 && level.cols > 64 &&
           level.rows > 64) {
        // `level` starts out sharing the caller's pixels, so each halving goes to a new matrix.
        cv::Mat smaller;
        cv::pyrDown(level, smaller);
        level = smaller;
        factor *= 2.0;
    }
    const cv::Matx33d up(factor, 0, 0, 0, factor, 0, 0, 0, 1);
    const cv::Matx33d down = up.inv();
    std::vector<cv::Point2f> points;
    for (const auto& p : picture_points)
        points.push_back(p * static_cast<float>(1.0 / factor));
    // From here `h` takes level pixels; `down` turns it back to picture pixels on return.
    cv::Matx33d h = homography * up;
    for (std::size_t pass = 0; pass < kSearchRadii.size(); ++pass) {
        const auto aligned = AlignOnce(level, frame, h, points, kSearchRadii[pass]);
        // A failed second pass still leaves the first's fit in `h`, which is returned; a failed
        // first pass leaves nothing new to offer.
        if (!aligned)
            return pass == 0 ? std::nullopt : std::optional<cv::Matx33d>(h * down);
        h = *aligned;
    }
    const cv::Matx33d result = h * down;
    const std::array<cv::Point2f, 4> corners = {
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(picture.cols), 0),
        cv::Point2f(static_cast<float>(picture.cols), static_cast<float>(picture.rows)),
        cv::Point2f(0, static_cast<float>(picture.rows))};
    // Measured in frame pixels from the caller's fit, so the passes' moves add up: 6 and then 5
    // the same way make 11, which is refused.
    for (const auto& c : corners) {
        if (cv::norm(Project(result, c) - Project(homography, c)) > kMaxCornerShift)
            return std::nullopt;
    }
    return result;
}

}  // namespace vision

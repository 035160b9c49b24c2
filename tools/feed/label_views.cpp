/*
 * Builds single views of a label on a round surface with a known pose, and measures how far
 * another pose is from it. MakeLabelView draws random poses until the label's outline lies inside
 * the frame, renders the label with FeedRenderer, then adds camera effects and turns the result
 * grey. A LabelTruth pairs a pose with the 3D outline seen from it; that outline sizes the view,
 * and OutlineError projects it under both poses. Poses come as keyframes or as 16-element
 * matrices, and both end as the same rotation vector, translation and outline.
 */
#include "tools/feed/label_views.h"

#include "vision/cylinder_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace lumora::feed {

namespace {

constexpr int kOutlineSteps = 48;  // points along each rim

vision::Camera CameraFor(int width, int height) {
    // pi / 6 is half of FeedScript's default 60 degree field; the two must agree, or the outline
    // would not lie where the label is drawn.
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    return {cv::Matx33d(fy, 0, 0.5 * width, 0, fy, 0.5 * height, 0, 0, 1), {}};
}

std::vector<cv::Point2f> Project(const std::vector<cv::Point3f>& points,
                                 const vision::Camera& camera, const cv::Vec3d& rvec,
                                 const cv::Vec3d& tvec) {
    std::vector<cv::Point2f> projected;
    if (!points.empty())
        cv::projectPoints(points, rvec, tvec, camera.matrix, camera.distortion, projected);
    return projected;
}

}  // namespace

vision::TargetModel LabelModel(const LabelShape& shape, cv::Size picture) {
    vision::TargetModel model;
    model.shape = vision::TargetModel::Shape::Cone;
    model.picture = picture;
    model.side_length = static_cast<float>(shape.side_length);
    model.top_diameter = static_cast<float>(shape.top_diameter);
    model.bottom_diameter = static_cast<float>(shape.bottom_diameter);
    return model;
}

std::vector<cv::Point3f> VisibleOutline(const LabelShape& shape, const cv::Vec3d& rvec,
                                        const cv::Vec3d& tvec) {
    return vision::LabelOutline(LabelModel(shape, {1, 1}), rvec, tvec, kOutlineSteps);
}

// Returns the largest pixel distance between outline points under the given pose and the true one.
// Both lists come from `truth.outline`, so index i is the same physical point in each; an empty
// outline gives 0.
double OutlineError(const LabelTruth& truth, const vision::Camera& camera, const cv::Vec3d& rvec,
                    const cv::Vec3d& tvec) {
    const auto seen = Project(truth.outline, camera, rvec, tvec);
    const auto real = Project(truth.outline, camera, truth.rvec, truth.tvec);
    double worst = 0;
    for (std::size_t i = 0; i < seen.size(); ++i)
        worst = std::max(worst, static_cast<double>(cv::norm(seen[i] - real[i])));
    return worst;
}

double OutlineArea(const LabelTruth& truth, const vision::Camera& camera, cv::Size frame) {
    const auto real = Project(truth.outline, camera, truth.rvec, truth.tvec);
    if (real.size() < 3)
        return 0;
    // Not clipped to the frame: a label partly outside counts in full.
    return std::abs(cv::contourArea(real)) / static_cast<double>(frame.area());
}

LabelTruth TruthAt(const LabelShape& shape, const PageKey& key) {
    LabelTruth truth;
    cv::Rodrigues(Rotation(key), truth.rvec);
    truth.tvec = cv::Vec3d(key.x, key.y, key.z);
    truth.outline = VisibleOutline(shape, truth.rvec, truth.tvec);
    return truth;
}

void PoseOf(const std::array<double, 16>& m, cv::Vec3d& rvec, cv::Vec3d& tvec) {
    // The matrix is stored by columns, so row 0 of r is elements 0, 4 and 8.
    const cv::Matx33d r(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    cv::Rodrigues(r, rvec);
    tvec = cv::Vec3d(m[12], m[13], m[14]);
}

LabelTruth TruthOf(const LabelShape& shape, const std::array<double, 16>& matrix) {
    LabelTruth truth;
    PoseOf(matrix, truth.rvec, truth.tvec);
    truth.outline = VisibleOutline(shape, truth.rvec, truth.tvec);
    return truth;
}

LabelView MakeLabelView(const RealLabel& label, const cv::Mat& sharp, Condition condition,
                        double area, std::mt19937& rng, int width, int height) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> any(-180, 180);
    const auto between = [&](double a, double b) { return a + (b - a) * 0.5 * (1 + unit(rng)); };
    const vision::Camera camera = CameraFor(width, height);
    const cv::Size frame(width, height);
    const double fy = camera.matrix(1, 1);
    const LabelShape& shape = label.shape;
    const double across_size = std::max(shape.top_diameter, shape.bottom_diameter);
    const double longest = std::max(across_size, shape.side_length);
    // A tall label that fills much of a landscape frame fits only on its side.
    const bool side_on = area > 0.3 && shape.side_length > 0.8 * across_size;
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = 0.1;
    FeedPage feed;
    feed.name = label.id;
    feed.picture = sharp;
    feed.label = shape;
    PageKey key;
    LabelTruth truth;
    bool whole = false;
    for (int attempt = 0; attempt < 30 && !whole; ++attempt) {
        const bool clean = condition == Condition::Clean;
        key.yaw = clean ? 30 * unit(rng) : any(rng);
        key.pitch = (condition == Condition::Tilt ? between(35, 60) * (unit(rng) < 0 ? -1 : 1)
                                                  : 20 * unit(rng));
        const double turn = side_on ? (area > 0.6 ? 4 : 15) : 180;
        key.roll = (side_on ? (unit(rng) < 0 ? 90 : -90) : 0) +
                   (clean ? std::min(10.0, turn) : turn) * unit(rng);
        // A label this large has little room to tilt: 35..60 degrees becomes 10.5..18.
        if (area > 0.6)
            key.pitch *= 0.3;
        const double across = unit(rng);
        const double down = unit(rng);
        const auto place = [&](double z) {
            key.z = z;
            // The shift is bounded by half the width seen at depth z, less 0.6 of the longest
            // side. For 640 x 480, z = 50 and a longest side of 10 that is 38.5 - 6 = 32.5 either
            // way; a label too near to fit is centred.
            key.x = across * std::max(0.0, 0.5 * width / fy * z - 0.6 * longest);
            key.y = down * std::max(0.0, 0.5 * height / fy * z - 0.6 * longest);
            truth = TruthAt(shape, key);
        };
        // First guess, from a flat rectangle whose area falls with z squared: an 8 by 10 label
        // covering 0.1 of 640 x 480 starts at z = sqrt(80 * 172800 / 30720) = 21.2.
        place(std::sqrt(across_size * shape.side_length * fy * fy / (area * width * height)));
        for (int round = 0; round < 4; ++round) {
            const double covered = OutlineArea(truth, camera, frame);
            // Covering 0.4 where 0.1 is wanted doubles the distance. Repeated, as the outline's
            // shape changes with depth and place.
            if (covered > 0)
                place(key.z * std::sqrt(covered / area));
        }
        const auto outline = Project(truth.outline, camera, truth.rvec, truth.tvec);
        const cv::Rect2f inside(1, 1, static_cast<float>(width - 2),
                                static_cast<float>(height - 2));
        whole = !outline.empty() && std::all_of(outline.begin(), outline.end(),
                                                [&](cv::Point2f p) { return inside.contains(p); });
    }
    PageKey end = key;
    end.t = 1;
    feed.keys = {key, end};
    CameraEffects fx = DrawConditionEffects(condition, rng, script);
    script.pages = {feed};
    // The renderer keeps its own copy of the script, so later changes to `script` would not reach
    // the frame.
    const FeedRenderer renderer(script);
    auto rendered = renderer.Render(0);
    const auto outline = Project(truth.outline, camera, truth.rvec, truth.tvec);
    // The hand aims at the tightest rotated box round the outline; with under three points the
    // quad stays all zeros.
    std::array<cv::Point2f, 4> quad{};
    if (outline.size() >= 3)
        cv::minAreaRect(outline).points(quad.data());
    ApplyCameraEffects(rendered.image, fx, quad, script.seed);
    LabelView view;
    cv::cvtColor(rendered.image, view.grey, cv::COLOR_BGR2GRAY);
    // If none of the 30 attempts fits, the last pose is still rendered, but its truth is not
    // handed over.
    if (whole)
        view.truth = std::move(truth);
    return view;
}

}  // namespace lumora::feed

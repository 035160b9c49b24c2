#include "vision/page_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vision {
namespace {

constexpr double kSideEnds = 0.1;  // of a side's length left out at each end (corners)
constexpr double kProfileGap = 5;  // frame pixels between profiles along a side
constexpr int kMinProfiles = 6;
constexpr int kMaxProfiles = 40;
constexpr int kMinOnLine = 5;
constexpr double kOnLine = 0.75;  // pixels from the line
constexpr int kStepWindow = 2;    // pixels averaged on each side of a step

struct Line {
    cv::Point2d point;
    cv::Point2d direction;  // unit
};

double Cross(cv::Point2d a, cv::Point2d b) {
    return a.x * b.y - a.y * b.x;
}

// Bilinear grey at `p`, or a negative value outside the frame.
double GreyAt(const cv::Mat& frame, cv::Point2d p) {
    if (p.x < 0 || p.y < 0 || p.x > frame.cols - 2 || p.y > frame.rows - 2)
        return -1;
    const int x = static_cast<int>(p.x);
    const int y = static_cast<int>(p.y);
    const double fx = p.x - x;
    const double fy = p.y - y;
    const unsigned char* top = frame.ptr<unsigned char>(y) + x;
    const unsigned char* bottom = frame.ptr<unsigned char>(y + 1) + x;
    return (1 - fy) * ((1 - fx) * top[0] + fx * top[1]) +
           fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
}

double Distance(const Line& line, cv::Point2d p) {
    return std::abs(Cross(line.direction, p - line.point));
}

// The line most of `points` lie on (within kOnLine), fitted by least squares to those, and
// how many they are.
std::pair<Line, int> RobustLine(const std::vector<cv::Point2d>& points) {
    Line best{};
    int best_count = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const cv::Point2d d = points[j] - points[i];
            const double length = std::hypot(d.x, d.y);
            if (length < 1e-6)
                continue;
            const Line candidate{points[i], d / length};
            const auto count = std::count_if(points.begin(), points.end(), [&](cv::Point2d p) {
                return Distance(candidate, p) <= kOnLine;
            });
            if (count > best_count) {
                best_count = static_cast<int>(count);
                best = candidate;
            }
        }
    }
    if (best_count < 2)
        return {best, best_count};
    // Least squares over the points on it: their mean and principal direction.
    cv::Point2d mean(0, 0);
    std::vector<cv::Point2d> on;
    for (const auto& p : points)
        if (Distance(best, p) <= kOnLine)
            on.push_back(p);
    for (const auto& p : on)
        mean += p;
    mean *= 1.0 / static_cast<double>(on.size());
    double xx = 0, xy = 0, yy = 0;
    for (const auto& p : on) {
        const cv::Point2d q = p - mean;
        xx += q.x * q.x;
        xy += q.x * q.y;
        yy += q.y * q.y;
    }
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    cv::Point2d direction(std::cos(angle), std::sin(angle));
    if (direction.dot(best.direction) < 0)
        direction = -direction;
    return {Line{mean, direction}, static_cast<int>(on.size())};
}

// The paper's edge along the side from `a` to `b`, whose outside is towards `outward`.
std::optional<Line> EdgeAlong(const cv::Mat& frame, cv::Point2d a, cv::Point2d b,
                              cv::Point2d outward, const OutlineOptions& options) {
    const cv::Point2d along = b - a;
    const double length = std::hypot(along.x, along.y);
    if (length < 1)
        return std::nullopt;
    const cv::Point2d u = along / length;
    const int profiles = std::clamp(static_cast<int>(length * (1 - 2 * kSideEnds) / kProfileGap),
                                    kMinProfiles, kMaxProfiles);
    const int reach = static_cast<int>(std::ceil(options.reach));
    const int half = reach + kStepWindow + 1;
    const int samples = 2 * half + 1;
    // Per sign of the step (paper lighter or darker than its surroundings), where each
    // profile's strongest step of that sign is.
    std::array<std::vector<cv::Point2d>, 2> steps;
    std::vector<double> profile(static_cast<std::size_t>(samples));
    for (int i = 0; i < profiles; ++i) {
        const double t = kSideEnds + (1 - 2 * kSideEnds) * (i + 0.5) / profiles;
        const cv::Point2d centre = a + along * t;
        bool inside = true;
        for (int k = 0; k < samples && inside; ++k) {
            // Three profiles a pixel apart, averaged: JPEG blocks and noise cancel out.
            const cv::Point2d at = centre + outward * static_cast<double>(k - half);
            double sum = 0;
            for (const double side : {-1.0, 0.0, 1.0}) {
                const double grey = GreyAt(frame, at + u * side);
                inside = inside && grey >= 0;
                sum += grey;
            }
            profile[static_cast<std::size_t>(k)] = sum / 3;
        }
        if (!inside)
            continue;
        // The step at each place: the mean outside it less the mean inside it.
        const auto step = [&](int k) {
            double outer = 0;
            double inner = 0;
            for (int w = 1; w <= kStepWindow; ++w) {
                outer += profile[static_cast<std::size_t>(k + w)];
                inner += profile[static_cast<std::size_t>(k - w)];
            }
            return (outer - inner) / kStepWindow;
        };
        for (int sign = 0; sign < 2; ++sign) {
            const double s = sign == 0 ? 1.0 : -1.0;
            int best = 0;
            double strongest = 0;
            for (int k = half - reach; k <= half + reach; ++k) {
                if (s * step(k) > strongest) {
                    strongest = s * step(k);
                    best = k;
                }
            }
            if (strongest < options.min_step)
                continue;
            // A parabola's top through the step's three places around the strongest.
            const double before = s * step(best - 1);
            const double after = s * step(best + 1);
            const double curvature = before - 2 * strongest + after;
            const double offset =
                curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0;
            steps[static_cast<std::size_t>(sign)].push_back(centre +
                                                            outward * (best - half + offset));
        }
    }
    std::optional<Line> edge;
    for (const auto& points : steps) {
        if (static_cast<int>(points.size()) < kMinOnLine)
            continue;
        const auto [line, on] = RobustLine(points);
        if (on >= kMinOnLine && on >= options.min_agreeing * profiles &&
            std::abs(Cross(line.direction, u)) < options.reach / length + 0.02)
            edge = line;  // of the two signs, at most one can have most profiles on a line
    }
    return edge;
}

std::optional<cv::Point2d> Meet(const Line& a, const Line& b) {
    const double denominator = Cross(a.direction, b.direction);
    if (std::abs(denominator) < 1e-6)
        return std::nullopt;
    const double t = Cross(b.point - a.point, b.direction) / denominator;
    return a.point + a.direction * t;
}

}  // namespace

std::optional<Corners> RefineOutline(const cv::Mat& frame, const Corners& corners,
                                     const OutlineOptions& options) {
    if (frame.empty() || frame.type() != CV_8UC1)
        return std::nullopt;
    cv::Point2d centre(0, 0);
    for (const auto& c : corners)
        centre += cv::Point2d(c) * 0.25;
    std::array<Line, 4> sides;
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d a(corners[i]);
        const cv::Point2d b(corners[(i + 1) % 4]);
        const cv::Point2d d = b - a;
        const double length = std::hypot(d.x, d.y);
        if (length < 1)
            return std::nullopt;
        cv::Point2d normal(-d.y / length, d.x / length);
        if (normal.dot((a + b) * 0.5 - centre) < 0)
            normal = -normal;
        const auto edge = EdgeAlong(frame, a, b, normal, options);
        sides[i] = edge ? *edge : Line{a, d / length};
        any = any || edge.has_value();
    }
    if (!any)
        return std::nullopt;
    Corners refined{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto at = Meet(sides[(i + 3) % 4], sides[i]);
        if (!at || cv::norm(*at - cv::Point2d(corners[i])) > 2 * options.reach)
            return std::nullopt;
        refined[i] = cv::Point2f(*at);
    }
    return refined;
}

}  // namespace vision

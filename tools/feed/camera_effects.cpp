/*
 * Degrades a rendered 8-bit BGR frame in place. A hand is painted first, so the blur, light and
 * noise that follow act on it as they do on the page. Light, glare and colour cast become one gain
 * per pixel and channel in floats, noise is added on top, and the sum is cut to 0..255 before the
 * optional JPEG step. Effects left at their defaults are skipped or come to a gain of one.
 */
#include "tools/feed/camera_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace lumora::feed {

namespace {

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// A hand seen from above: a palm and four fingers reaching in from outside the page along
// `angle`, its tips `reach` into the quad's bounding box (scaled until it covers `share`).
void DrawHand(cv::Mat& bgr, const std::array<cv::Point2f, 4>& quad, double share, double angle) {
    const cv::Rect2f box = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
    const cv::Point2f centre(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Point2f along(static_cast<float>(std::cos(Radians(angle))),
                            static_cast<float>(std::sin(Radians(angle))));
    const cv::Point2f across(-along.y, along.x);
    const float size = std::max(box.width, box.height);
    cv::Mat page_mask = cv::Mat::zeros(bgr.size(), CV_8U);
    std::vector<cv::Point> page(quad.begin(), quad.end());
    cv::fillConvexPoly(page_mask, page, cv::Scalar(255));
    // The floor of 1 avoids a division by zero when no pixel of the page is inside the frame.
    const double page_area = std::max(1.0, static_cast<double>(cv::countNonZero(page_mask)));
    const cv::Scalar skin(120, 150, 205);
    cv::Mat best;
    // The hand reaches further in until it covers the share asked for.
    for (float reach = 0.05f; reach <= 1.2f; reach += 0.05f) {
        cv::Mat hand = cv::Mat::zeros(bgr.size(), CV_8U);
        // At reach 0.05 the tip is 0.45 of `size` short of the centre, at 0.5 on it, then beyond.
        const cv::Point2f tip = centre - along * (size * (0.5f - reach));
        const float width = 0.35f * size;
        const cv::Point2f palm = tip - along * (0.45f * size);
        cv::ellipse(hand,
                    cv::RotatedRect(palm, {0.9f * size, width * 1.3f}, static_cast<float>(angle)),
                    cv::Scalar(255), -1);
        for (float f = 0; f < 4; f += 1) {
            const cv::Point2f base = palm + across * (width * (-0.45f + 0.3f * f));
            const cv::Point2f end = base + along * (size * (0.45f - 0.04f * std::abs(f - 1.5f)));
            cv::line(hand, base, end, cv::Scalar(255), std::max(2, static_cast<int>(size * 0.07f)));
        }
        // Kept on each pass, so if no reach covers `share` the deepest hand tried is drawn.
        best = hand;
        if (cv::countNonZero(hand & page_mask) / page_area >= share)
            break;
    }
    bgr.setTo(skin, best);
}

}  // namespace

void ApplyCameraEffects(cv::Mat& bgr, const CameraEffects& fx,
                        const std::array<cv::Point2f, 4>& quad, std::uint32_t seed) {
    if (fx.hand > 0)
        DrawHand(bgr, quad, fx.hand, fx.hand_angle);
    if (fx.defocus > 0)
        cv::GaussianBlur(bgr, bgr, {0, 0}, fx.defocus);
    cv::Mat light;
    bgr.convertTo(light, CV_32FC3);
    cv::Mat gain(bgr.size(), CV_32F, cv::Scalar(static_cast<float>(fx.dim)));
    const double dx = std::cos(Radians(fx.falloff_angle));
    const double dy = std::sin(Radians(fx.falloff_angle));
    const double half = 0.5 * (std::abs(dx) * bgr.cols + std::abs(dy) * bgr.rows);
    for (int y = 0; y < bgr.rows; ++y) {
        auto* row = gain.ptr<float>(y);
        for (int x = 0; x < bgr.cols; ++x) {
            // Runs from -1 to 1 along the falloff direction. At angle 0, width 640 and falloff
            // 0.4, x = 0 gives -1 and the full `dim`, x = 320 gives 0 and 0.8 of it, and the far
            // edge nears 0.6.
            const double along = ((x - bgr.cols / 2.0) * dx + (y - bgr.rows / 2.0) * dy) / half;
            double g = fx.dim * (1.0 - fx.falloff * 0.5 * (1.0 + along));
            if (fx.glare > 0) {
                const double gx = (x - fx.glare_at.x * bgr.cols) / (0.12 * bgr.cols);
                const double gy = (y - fx.glare_at.y * bgr.rows) / (0.12 * bgr.cols);
                // Added after `dim`, so low light does not weaken the spot. At full glare with
                // nothing else set the centre's gain is 3, which takes grey 85 to 255.
                g += 2.0 * fx.glare * std::exp(-(gx * gx + gy * gy));
            }
            row[x] = static_cast<float>(g);
        }
    }
    std::vector<cv::Mat> channels;
    cv::split(light, channels);
    for (int c = 0; c < 3; ++c)
        channels[static_cast<std::size_t>(c)] =
            channels[static_cast<std::size_t>(c)].mul(gain) * fx.cast[c];
    cv::merge(channels, light);
    if (fx.noise > 0) {
        cv::Mat noise(bgr.size(), CV_32FC3);
        // Seeding here makes the noise repeatable; the added 1 gives seed 0 a state of 1, as this
        // generator would stay stuck at 0.
        cv::theRNG().state = seed * 2654435761u + 1u;
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(fx.noise));
        light += noise;
    }
    light.convertTo(bgr, CV_8UC3);
    if (fx.jpeg_quality > 0) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, fx.jpeg_quality});
        bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
}

}  // namespace lumora::feed

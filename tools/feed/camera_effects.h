#pragma once
// What a phone camera does to a view of a page beyond the feed renderer's motion blur, noise
// and flat light: defocus, light that falls off across the page, a glare spot, a colour cast,
// low light (dim and noisy), a hand over part of the page and JPEG compression. Applied to a
// rendered BGR frame in that order; the page's truth does not change.

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>

namespace lumora::feed {

struct CameraEffects {
    double defocus = 0;              // Gaussian sigma, pixels
    double falloff = 0;              // 0..1: the light's gain drops by this much across the frame
    double falloff_angle = 0;        // degrees: the direction it drops along
    double glare = 0;                // 0..1: a bright spot's strength (1 washes it out)
    cv::Point2d glare_at{0.5, 0.5};  // fractions of the frame
    cv::Scalar cast{1.0, 1.0, 1.0};  // gain per channel, BGR
    double dim = 1.0;                // overall gain (low light below 1)
    double noise = 0;                // Gaussian sigma, grey levels, after the light
    double hand = 0;                 // share of the page's quad a hand covers (0: none)
    double hand_angle = 0;           // degrees: the side the hand comes from
    int jpeg_quality = 0;            // 1..100; 0 leaves the frame uncompressed
};

// `quad`: the page's corners in the frame (where the hand goes). `seed` fixes the noise.
void ApplyCameraEffects(cv::Mat& bgr, const CameraEffects& effects,
                        const std::array<cv::Point2f, 4>& quad, std::uint32_t seed);

}  // namespace lumora::feed

#pragma once
// Camera views of real printed pages for the benches: a page placed anywhere it fits whole in
// a 640 x 480 or 720p frame, covering a chosen share of it, under one condition each (clean:
// upright within 10 degrees, tilt within 15; rotation: any in-plane turn; blur: motion 5-13 px
// or defocus sigma 1-2.5; tilt: 35-60 degrees; occlusion: a hand over 15-30% of the page;
// light: falloff, glare, colour cast, low light with noise), all but clean at any in-plane
// turn, all JPEG-compressed at quality 60-90 on a desk background. The device's detector bench
// and the cloud's bench look at the same views.

#include <array>
#include <optional>
#include <random>

#include <opencv2/core.hpp>

#include "tools/feed/camera_effects.h"
#include "tools/feed/feed_renderer.h"
#include "tools/feed/real_pages.h"
#include "vision/target_geometry.h"

namespace lumora::feed {

enum class Condition { Clean, Rotation, Blur, Tilt, Occlusion, Light };
inline constexpr std::array kConditions = {Condition::Clean,     Condition::Rotation,
                                           Condition::Blur,      Condition::Tilt,
                                           Condition::Occlusion, Condition::Light};
const char* NameOf(Condition c);

struct View {
    cv::Mat grey;
    std::optional<vision::Corners> truth;  // the page's corners when wholly rendered
};

// The effects of one view under `condition`: the script's seed and motion blur are set, the
// camera's effects returned (its hand still wants the target's quad).
CameraEffects DrawConditionEffects(Condition condition, std::mt19937& rng, FeedScript& script);

// A view of `page` (rendered from `sharp`, a sharper picture of it) under `condition`, its
// quad covering `area` of the frame, on a desk of its own; `rng` draws the pose and effects.
View MakeView(const RealPage& page, const cv::Mat& sharp, Condition condition, double area,
              std::mt19937& rng, int width, int height);

}  // namespace lumora::feed

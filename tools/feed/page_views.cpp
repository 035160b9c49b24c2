/*
 * Draws a random pose for a page, renders it and spoils the picture as the condition asks. The
 * pose is found by trial: a depth is estimated from the wanted area, corrected against the
 * projected quad, and drawn again if the page sticks out of the frame. Only then are the effects
 * drawn, the frame rendered and the effects laid over it. All randomness comes from the caller's
 * generator, so adding, removing or reordering draws changes every later view of the same run.
 */
#include "tools/feed/page_views.h"

#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/feed/camera_effects.h"
#include "tools/feed/feed_renderer.h"

namespace lumora::feed {

const char* NameOf(Condition c) {
    constexpr std::array names = {"clean", "rotation", "blur", "tilt", "occlusion", "light"};
    // The enumerator's value is the index, so the names must stay in the order of Condition.
    return names[static_cast<std::size_t>(c)];
}

namespace {

// The share of the frame the page's quad covers.
double Covered(const FeedRenderer& renderer, const FeedPage& page, cv::Size frame,
               vision::Corners* quad_out) {
    // Without a homography the share is 0 and `quad_out` keeps what it held.
    const auto h = renderer.PageHomography(page, 0);
    if (!h)
        return 0;
    const auto w = static_cast<double>(page.picture.cols);
    const auto ht = static_cast<double>(page.picture.rows);
    std::vector<cv::Point2d> quad = {{0, 0}, {w, 0}, {w, ht}, {0, ht}};
    cv::perspectiveTransform(quad, quad, *h);
    if (quad_out)
        for (std::size_t i = 0; i < 4; ++i)
            (*quad_out)[i] = cv::Point2f(quad[i]);
    // The quad is not clipped, so parts of the page outside the frame count too.
    return std::abs(cv::contourArea(std::vector<cv::Point2f>(quad.begin(), quad.end()))) /
           frame.area();
}

}  // namespace

CameraEffects DrawConditionEffects(Condition condition, std::mt19937& rng, FeedScript& script) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> any(-180, 180);
    // Maps a draw from -1..1 onto a..b: -1 gives a, 0 the middle.
    const auto between = [&](double a, double b) { return a + (b - a) * 0.5 * (1 + unit(rng)); };
    script.seed = static_cast<std::uint32_t>(rng());
    // About half the blur views get motion blur, the rest defocus below. The cast cuts the length
    // down, so 13.99 as the upper end yields whole lengths of 5 to 13.
    if (condition == Condition::Blur && unit(rng) < 0) {
        script.effects.blur.push_back({{0, 1}, static_cast<int>(between(5, 13.99)), any(rng)});
    }
    CameraEffects fx;
    fx.jpeg_quality = static_cast<int>(between(60, 90));
    if (condition == Condition::Blur && script.effects.blur.empty())
        fx.defocus = between(1, 2.5);
    if (condition == Condition::Occlusion) {
        fx.hand = between(0.15, 0.30);
        fx.hand_angle = any(rng);
    }
    if (condition == Condition::Light) {
        fx.falloff = between(0.3, 0.6);
        fx.falloff_angle = any(rng);
        fx.glare = between(0.3, 0.8);
        fx.glare_at = {between(0.2, 0.8), between(0.2, 0.8)};
        fx.cast = {between(0.75, 1.2), between(0.85, 1.1), between(0.75, 1.2)};
        fx.dim = between(0.4, 1.0);
        // Noise grows as the light fades: 4 at full light, 7 at dim 0.7 and 10 at dim 0.4.
        fx.noise = 4 + 6 * (1 - fx.dim) / 0.6;
    }
    return fx;
}

View MakeView(const RealPage& page, const cv::Mat& sharp, Condition condition, double area,
              std::mt19937& rng, int width, int height) {
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> any(-180, 180);
    const auto between = [&](double a, double b) { return a + (b - a) * 0.5 * (1 + unit(rng)); };
    // A page larger than a quarter of a landscape frame fits only turned on its side.
    const bool side_on = area > 0.3;
    PageKey key;
    FeedScript script;
    script.width = width;
    script.height = height;
    script.seconds = 0.1;
    lumora::feed::FeedPage feed;
    feed.name = page.id;
    feed.picture = sharp;
    feed.width = page.width_cm;
    feed.height = page.height_cm;
    // Focal length in pixels for a vertical field of view of 60 degrees: about 415.7 for a height
    // of 480.
    const double fy = 0.5 * height / std::tan(std::numbers::pi / 6);
    const double longest = std::max(page.width_cm, page.height_cm);
    vision::Corners quad{};
    // Only its camera serves here: PageHomography looks at the page it is given.
    script.pages = {feed};
    const FeedRenderer placing(script);
    // Poses are drawn again until the page is wholly in view (a few tries at most).
    for (int attempt = 0; attempt < 30; ++attempt) {
        const double small_tilt = condition == Condition::Clean ? 15 : 20;
        key.yaw = small_tilt * unit(rng);
        key.pitch = small_tilt * unit(rng);
        // The larger the page, the less it may turn from its side-on position: 15 degrees above an
        // area of 0.3, 4 above 0.6.
        const double turn = side_on ? (area > 0.6 ? 4 : 15) : 180;
        key.roll = (side_on ? (unit(rng) < 0 ? 90 : -90) : 0) +
                   (condition == Condition::Clean ? std::min(10.0, turn) : turn) * unit(rng);
        if (condition == Condition::Tilt) {
            const double tilt = between(35, 60);
            const double direction = any(rng) * std::numbers::pi / 180;
            // Splits one lean between the two axes, replacing the small tilts drawn above: 50
            // degrees in direction 90 gives yaw 0 and pitch 50.
            key.yaw = tilt * std::cos(direction);
            key.pitch = tilt * std::sin(direction);
        }
        if (area > 0.6) {
            key.yaw *= 0.3;
            key.pitch *= 0.3;
        }
        // Drawn once per attempt, outside `place`, so that correcting the depth keeps the page at
        // the same relative spot.
        const double across = unit(rng);
        const double down = unit(rng);
        const auto place = [&](double z) {
            key.z = z;
            // Half the view's width at depth z, less a margin of 0.6 of the longest side. At 640 x
            // 480, z = 100 and a 29.7 cm page that leaves 77 - 17.8, so x stays within about 59;
            // where no room is left the page is centred.
            key.x = across * std::max(0.0, 0.5 * width / fy * z - 0.6 * longest);
            key.y = down * std::max(0.0, 0.5 * height / fy * z - 0.6 * longest);
            PageKey end = key;
            end.t = 1;
            feed.keys = {key, end};
        };
        // The depth at which a page facing the camera has the wanted area: 21 x 29.7 cm at 0.25 of
        // 640 x 480 gives about 37.5.
        place(std::sqrt(page.width_cm * page.height_cm * fy * fy / (area * width * height)));
        // Leaning and off-centre pages cover a different share than that estimate. Area falls with
        // the square of depth, so covering 0.16 where 0.25 is wanted brings the page to 0.8 of its
        // depth; each move shifts x and y as well, hence several rounds.
        for (int round = 0; round < 3; ++round) {
            const double covered = Covered(placing, feed, {width, height}, nullptr);
            if (covered > 0)
                place(key.z * std::sqrt(covered / area));
        }
        Covered(placing, feed, {width, height}, &quad);
        if (vision::VisibleFraction(quad, {width, height}) > 0.999)
            break;
    }
    // Must come before the renderer is built, since it writes the seed and motion blur into the
    // script.
    CameraEffects fx = DrawConditionEffects(condition, rng, script);
    script.pages = {feed};
    const FeedRenderer renderer(script);
    auto frame = renderer.Render(0);
    ApplyCameraEffects(frame.image, fx, quad, script.seed);
    View view;
    cv::cvtColor(frame.image, view.grey, cv::COLOR_BGR2GRAY);
    // The last attempt is rendered even if it failed the check; such a view carries no truth.
    if (vision::VisibleFraction(quad, {width, height}) > 0.999)
        view.truth = quad;
    return view;
}

}  // namespace lumora::feed

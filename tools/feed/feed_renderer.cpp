/*
 * Renders a script of moving pages and labels into frames, each with the corners and poses of what
 * it shows. The constructor fixes the camera matrix and background; Render then works from the
 * frame number: keyframes give a pose, the pose gives a homography or a set of label strips, and
 * the warped picture is laid over the background. Occluders, blur, lighting and noise change the
 * pixels but not the truth. Noise is seeded per frame, so frames can be drawn in any order.
 * RenderedCameraFeed steps through them in memory, and WriteFeed saves them as a video with a
 * truth file.
 */
#include "tools/feed/feed_renderer.h"

#include "platform/poses_line.h"
#include "vision/target_geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <random>

namespace lumora::feed {
namespace {

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

std::optional<PageKey> KeyAt(const std::vector<PageKey>& keys, double t) {
    if (keys.empty() || t < keys.front().t || t > keys.back().t)
        return std::nullopt;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].t) {
            const PageKey& a = keys[i - 1];
            const PageKey& b = keys[i];
            const double span = b.t - a.t;
            // Equal times would divide by zero; a weight of 1 takes the later key.
            const double w = span > 0 ? (t - a.t) / span : 1.0;
            auto mix = [w](double p, double q) { return p + (q - p) * w; };
            return PageKey{t,
                           mix(a.x, b.x),
                           mix(a.y, b.y),
                           mix(a.z, b.z),
                           mix(a.yaw, b.yaw),
                           mix(a.pitch, b.pitch),
                           mix(a.roll, b.roll)};
        }
    }
    return keys.back();
}

}  // namespace

cv::Matx33d Rotation(const PageKey& key) {
    // A half turn about x: the target has y up and z towards the viewer, the camera y down and z
    // forward. A point is rolled first, then pitched, then yawed, and this comes last.
    const cv::Matx33d facing(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const double y = Radians(key.yaw), p = Radians(key.pitch), r = Radians(key.roll);
    const cv::Matx33d yaw(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    const cv::Matx33d pitch(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p));
    const cv::Matx33d roll(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1);
    return facing * yaw * pitch * roll;
}

namespace {

// The truth of a page or label seen at `key` with these frame corners.
platform::TargetPose TruthOf(const std::string& name, const PageKey& key,
                             const std::array<cv::Point2f, 4>& quad) {
    platform::TargetPose truth;
    truth.name = name;
    truth.status = platform::TargetStatus::Tracked;
    for (std::size_t i = 0; i < 4; ++i)
        truth.corners[i] = {double{quad[i].x}, double{quad[i].y}};
    const cv::Matx33d r = Rotation(key);
    // The pose is a 4 x 4 matrix stored by columns: r(0, 1) goes to element 4, the translation to
    // 12, 13 and 14. PoseOf in label_views.cpp relies on this layout.
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            truth.pose[static_cast<std::size_t>(col * 4 + row)] = r(row, col);
    }
    truth.pose[12] = key.x;
    truth.pose[13] = key.y;
    truth.pose[14] = key.z;
    truth.pose[15] = 1;
    return truth;
}

cv::Mat MakeBackground(int width, int height, std::uint32_t seed) {
    cv::theRNG().state = seed;
    // One random cell per 16 pixels, blown up into soft blotches; the extra 1 keeps a frame under
    // 16 pixels from asking for an empty image.
    cv::Mat coarse(height / 16 + 1, width / 16 + 1, CV_8UC3);
    cv::randu(coarse, cv::Scalar::all(60), cv::Scalar::all(200));
    cv::Mat background;
    cv::resize(coarse, background, {width, height}, 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(background, background, {0, 0}, 6.0);
    // Some wood-like grain so the table is not featureless.
    for (int y = 0; y < height; y += 7)
        cv::line(background, {0, y}, {width, y + (y % 23)}, cv::Scalar(90, 110, 130), 1);
    return background;
}

}  // namespace

FeedRenderer::FeedRenderer(FeedScript script) : script_(std::move(script)) {
    // Reads `script_` because the argument has been moved from. A height of 480 and a 60 degree
    // field give fy = 240 / tan(30) = 415.7, used for x as well, so pixels are square.
    const double fy = 0.5 * script_.height / std::tan(Radians(script_.vertical_fov) / 2);
    camera_ = cv::Matx33d(fy, 0, 0.5 * script_.width, 0, fy, 0.5 * script_.height, 0, 0, 1);
    background_ = MakeBackground(script_.width, script_.height, script_.seed);
}

int FeedRenderer::FrameCount() const {
    // Rounded, since a product can land just under a whole number: 0.29 s at 100 fps comes to
    // 28.999... and would lose a frame if cut.
    return static_cast<int>(std::lround(script_.seconds * script_.fps));
}

std::optional<cv::Matx33d> FeedRenderer::PageHomography(const FeedPage& page, double t) const {
    const auto key = KeyAt(page.keys, t);
    if (!key)
        return std::nullopt;
    const cv::Matx33d r = Rotation(*key);
    // Points on a flat page have z = 0, so the rotation's third column drops out, and the first
    // two with the translation make a 3 x 3 matrix.
    const cv::Matx33d plane(r(0, 0), r(0, 1), key->x, r(1, 0), r(1, 1), key->y, r(2, 0), r(2, 1),
                            key->z);
    const double pw = page.picture.cols, ph = page.picture.rows;
    // Takes picture pixels to page units with the origin in the middle and y up: on a 20 by 28.28
    // page, pixel (0, 0) becomes (-10, 14.14).
    const cv::Matx33d to_target(page.width / pw, 0, -page.width / 2, 0, -page.height / ph,
                                page.height / 2, 0, 0, 1);
    return camera_ * plane * to_target;
}

RenderedFrame FeedRenderer::Render(int frame) const {
    const double t = frame / script_.fps;
    RenderedFrame out;
    out.image = background_.clone();
    const cv::Size size(script_.width, script_.height);
    // Painted in script order, so a later page covers an earlier one whatever their depths, and
    // the covered page keeps its truth.
    for (const FeedPage& page : script_.pages) {
        if (page.label) {
            const auto key = KeyAt(page.keys, t);
            if (!key)
                continue;
            if (auto truth = DrawLabel(page, *key, out.image))
                out.truth.push_back(std::move(*truth));
            continue;
        }
        const auto h = PageHomography(page, t);
        if (!h)
            continue;
        const auto key = *KeyAt(page.keys, t);
        cv::Mat colour = page.picture;
        // The output type differs from the grey input's, so OpenCV gives `colour` its own buffer
        // and the script's picture stays as it was.
        if (colour.channels() == 1)
            cv::cvtColor(page.picture, colour, cv::COLOR_GRAY2BGR);
        cv::Mat warped;
        cv::Mat mask;
        cv::warpPerspective(colour, warped, cv::Mat(*h), size, cv::INTER_AREA);
        cv::warpPerspective(cv::Mat(colour.size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(*h), size,
                            cv::INTER_LINEAR);
        // The warp is black outside the page; the white picture warped the same way tells which
        // pixels the page really covers.
        warped.copyTo(out.image, mask > 128);

        const float pw = static_cast<float>(page.picture.cols),
                    ph = static_cast<float>(page.picture.rows);
        std::vector<cv::Point2f> corners = {{0, 0}, {pw, 0}, {pw, ph}, {0, ph}};
        cv::perspectiveTransform(corners, corners, cv::Mat(*h));
        std::array<cv::Point2f, 4> quad{};
        std::copy(corners.begin(), corners.end(), quad.begin());
        if (vision::VisibleFraction(quad, size) <= 0)
            continue;
        out.truth.push_back(TruthOf(page.name, key, quad));
    }
    const Effects& fx = script_.effects;
    for (const auto& occluder : fx.occluders) {
        if (occluder.span.Covers(t)) {
            const cv::Rect box(static_cast<int>(occluder.box.x * size.width),
                               static_cast<int>(occluder.box.y * size.height),
                               static_cast<int>(occluder.box.width * size.width),
                               static_cast<int>(occluder.box.height * size.height));
            cv::rectangle(out.image, box, cv::Scalar(120, 150, 200), -1);
        }
    }
    for (const auto& blur : fx.blur) {
        if (blur.span.Covers(t) && blur.length > 1) {
            cv::Mat kernel = cv::Mat::zeros(blur.length, blur.length, CV_32F);
            // A line of ones through the middle of the kernel, later scaled to a sum of 1 so
            // brightness holds. Length 9 at angle 0 gives nine cells of 1/9 in row 4.
            const cv::Point2f centre(0.5f * static_cast<float>(blur.length - 1),
                                     0.5f * static_cast<float>(blur.length - 1));
            const cv::Point2f along(static_cast<float>(std::cos(Radians(blur.angle))),
                                    static_cast<float>(std::sin(Radians(blur.angle))));
            const float half = 0.5f * static_cast<float>(blur.length - 1);
            cv::line(kernel, centre - along * half, centre + along * half, cv::Scalar(1.0), 1);
            kernel /= cv::sum(kernel)[0];
            cv::filter2D(out.image, out.image, -1, kernel);
        }
    }
    for (const auto& light : fx.lighting) {
        if (light.span.Covers(t))
            out.image.convertTo(out.image, -1, light.gain, light.offset);
    }
    if (fx.noise > 0) {
        // Signed 16-bit values let the noise go below 0 and past 255 until the cut back to 8 bits.
        cv::Mat noise(size, CV_16SC3);
        // With the frame number in the state, noise differs between frames but repeats when the
        // same frame is drawn again.
        cv::theRNG().state = script_.seed * 7919u + static_cast<std::uint32_t>(frame);
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(fx.noise));
        cv::Mat noisy;
        out.image.convertTo(noisy, CV_16SC3);
        noisy += noise;
        noisy.convertTo(out.image, CV_8UC3);
    }
    return out;
}

// Warps the picture into `image` strip by strip, each a flat quad between four projected surface
// points. The truth's corners are projected from the model separately, so the number of strips
// does not affect them.
std::optional<platform::TargetPose> FeedRenderer::DrawLabel(const FeedPage& page,
                                                            const PageKey& key,
                                                            cv::Mat& image) const {
    vision::TargetModel model;
    model.shape = vision::TargetModel::Shape::Cone;
    model.picture = page.picture.size();
    model.side_length = static_cast<float>(page.label->side_length);
    model.top_diameter = static_cast<float>(page.label->top_diameter);
    model.bottom_diameter = static_cast<float>(page.label->bottom_diameter);
    const cv::Matx33d r = Rotation(key);
    const cv::Vec3d t(key.x, key.y, key.z);
    auto to_camera = [&](cv::Point2f pixel) {
        const cv::Point3f p = model.SurfacePoint(pixel);
        return r * cv::Vec3d(p.x, p.y, p.z) + t;
    };
    auto project = [&](const cv::Vec3d& c) {
        const cv::Vec3d h = camera_ * c;
        return cv::Point2f(static_cast<float>(h[0] / h[2]), static_cast<float>(h[1] / h[2]));
    };
    cv::Mat colour = page.picture;
    if (colour.channels() == 1)
        cv::cvtColor(page.picture, colour, cv::COLOR_GRAY2BGR);
    const cv::Size size = image.size();
    const cv::Rect frame_box(0, 0, size.width, size.height);
    constexpr int kStrips = 72;
    const float pw = static_cast<float>(page.picture.cols);
    const float ph = static_cast<float>(page.picture.rows);
    // The strip being drawn's picture columns, cleared again after each strip.
    cv::Mat strip_mask(colour.size(), CV_8U, cv::Scalar(0));
    for (int strip = 0; strip < kStrips; ++strip) {
        const float u0 = pw * static_cast<float>(strip) / kStrips;
        const float u1 = pw * static_cast<float>(strip + 1) / kStrips;
        const cv::Point2f picture[4] = {{u0, 0}, {u1, 0}, {u1, ph}, {u0, ph}};
        // Facing the camera: the surface's outward side towards the eye.
        const cv::Vec3d middle = to_camera({0.5f * (u0 + u1), 0.5f * ph});
        const cv::Point3f on_axis = model.SurfacePoint({0.5f * (u0 + u1), 0.5f * ph});
        // Dropping y leaves the direction out from the axis. For an upright label of radius 4 at z
        // = 50, the nearest strip has outward z -4 and middle z 46, product -184, and is drawn;
        // the farthest has 4 and 54 and is skipped.
        const cv::Vec3d outward = r * cv::Vec3d(on_axis.x, 0, on_axis.z);
        if (outward.dot(middle) >= 0)
            continue;
        cv::Point2f shown[4];
        bool in_front = true;
        for (int i = 0; i < 4; ++i) {
            const cv::Vec3d c = to_camera(picture[i]);
            // Dividing by the depth of a corner at or behind the eye gives no usable pixel, so the
            // whole strip is dropped.
            in_front = in_front && c[2] > 1e-3;
            shown[i] = project(c);
        }
        if (!in_front)
            continue;
        const std::vector<cv::Point2f> quad(shown, shown + 4);
        // Only the strip's visible box is warped, which saves work; the corners are then counted
        // from the box's origin to match.
        const cv::Rect box = cv::boundingRect(quad) & frame_box;
        if (box.area() <= 0)
            continue;
        const cv::Point2f origin(static_cast<float>(box.x), static_cast<float>(box.y));
        cv::Point2f local[4];
        for (int i = 0; i < 4; ++i)
            local[i] = shown[i] - origin;
        const cv::Mat h = cv::getPerspectiveTransform(picture, local);
        cv::Mat warped;
        cv::Mat mask;
        cv::warpPerspective(colour, warped, h, box.size(), cv::INTER_AREA);
        // The strip's own picture columns only, a pixel wider so strips leave no seams.
        const int left = std::max(0, static_cast<int>(std::floor(u0)) - 1);
        // On a picture 720 wide, strip 1 spans 10 to 20 and opens columns 9 to 20, as colRange
        // leaves out its end.
        const int right = std::min(colour.cols, static_cast<int>(std::ceil(u1)) + 1);
        strip_mask.colRange(left, right).setTo(255);
        cv::warpPerspective(strip_mask, mask, h, box.size(), cv::INTER_LINEAR);
        strip_mask.colRange(left, right).setTo(0);
        warped.copyTo(image(box), mask > 128);
    }
    const auto pixels = model.CornerPixels();
    std::array<cv::Point2f, 4> quad{};
    for (std::size_t i = 0; i < 4; ++i)
        quad[i] = project(to_camera(pixels[i]));
    if (vision::VisibleFraction(quad, size) <= 0)
        return std::nullopt;
    return TruthOf(page.name, key, quad);
}

platform::CameraFrame ToCameraFrame(const cv::Mat& bgr, std::int64_t number, double time) {
    platform::CameraFrame frame;
    frame.width = bgr.cols;
    frame.height = bgr.rows;
    frame.number = number;
    frame.timestamp = time;
    cv::Mat grey;
    cv::Mat rgb;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    // cvtColor has just allocated both Mats, so their rows have no gaps, which a flat copy needs;
    // total() counts pixels, hence the 3 for RGB.
    frame.grey.assign(grey.data, grey.data + grey.total());
    frame.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
    return frame;
}

// Gives frames 0, 1, 2 and so on, then none; also none while closed. Close keeps the position, so
// after Open reading goes on from there unless Rewind is called. The renderer is held by reference
// and must outlive the feed.
std::optional<platform::CameraFrame> RenderedCameraFeed::Read() {
    if (!open_ || next_ >= renderer_.FrameCount())
        return std::nullopt;
    const int k = next_++;
    return ToCameraFrame(renderer_.Render(k).image, k, 0.0);
}

std::string WriteFeed(const FeedRenderer& renderer, const std::string& video,
                      const std::string& truth) {
    const FeedScript& script = renderer.Script();
    cv::VideoWriter writer;
    const cv::Size size(script.width, script.height);
    // Takes the first codec FFmpeg can open, H.264 before MPEG-4; fourcc needs four letters in
    // each name.
    for (const char* codec : {"avc1", "mp4v"}) {
        const int fourcc = cv::VideoWriter::fourcc(codec[0], codec[1], codec[2], codec[3]);
        if (writer.open(video, cv::CAP_FFMPEG, fourcc, script.fps, size, true))
            break;
    }
    if (!writer.isOpened())
        return "cannot write the video " + video;
    std::ofstream lines(truth, std::ios::trunc);
    if (!lines)
        return "cannot write " + truth;
    for (int k = 0; k < renderer.FrameCount(); ++k) {
        RenderedFrame frame = renderer.Render(k);
        writer.write(frame.image);
        lines << platform::ToPosesLine({k, k / script.fps, frame.truth}) << "\n";
    }
    writer.release();
    return lines ? "" : "cannot write " + truth;
}

}  // namespace lumora::feed

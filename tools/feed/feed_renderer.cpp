#include "tools/feed/feed_renderer.h"

#include "platform/host/vision/target_geometry.h"
#include "platform/host/vision_ar_tracker.h"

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

// Camera-from-target rotation: the page upright facing the camera, then turned by its angles.
cv::Matx33d Rotation(const PageKey& key) {
    const cv::Matx33d facing(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const double y = Radians(key.yaw), p = Radians(key.pitch), r = Radians(key.roll);
    const cv::Matx33d yaw(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    const cv::Matx33d pitch(1, 0, 0, 0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p));
    const cv::Matx33d roll(std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0, 0, 0, 1);
    return facing * yaw * pitch * roll;
}

cv::Mat MakeBackground(int width, int height, std::uint32_t seed) {
    cv::theRNG().state = seed;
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
    const double fy = 0.5 * script_.height / std::tan(Radians(script_.vertical_fov) / 2);
    camera_ = cv::Matx33d(fy, 0, 0.5 * script_.width, 0, fy, 0.5 * script_.height, 0, 0, 1);
    background_ = MakeBackground(script_.width, script_.height, script_.seed);
}

int FeedRenderer::FrameCount() const {
    return static_cast<int>(std::lround(script_.seconds * script_.fps));
}

std::optional<cv::Matx33d> FeedRenderer::PageHomography(const FeedPage& page, double t) const {
    const auto key = KeyAt(page.keys, t);
    if (!key)
        return std::nullopt;
    const cv::Matx33d r = Rotation(*key);
    const cv::Matx33d plane(r(0, 0), r(0, 1), key->x, r(1, 0), r(1, 1), key->y, r(2, 0), r(2, 1),
                            key->z);
    const double pw = page.picture.cols, ph = page.picture.rows;
    const cv::Matx33d to_target(page.width / pw, 0, -page.width / 2, 0, -page.height / ph,
                                page.height / 2, 0, 0, 1);
    return camera_ * plane * to_target;
}

RenderedFrame FeedRenderer::Render(int frame) const {
    const double t = frame / script_.fps;
    RenderedFrame out;
    out.image = background_.clone();
    const cv::Size size(script_.width, script_.height);
    for (const FeedPage& page : script_.pages) {
        const auto h = PageHomography(page, t);
        if (!h)
            continue;
        const auto key = *KeyAt(page.keys, t);
        cv::Mat colour = page.picture;
        if (colour.channels() == 1)
            cv::cvtColor(page.picture, colour, cv::COLOR_GRAY2BGR);
        cv::Mat warped;
        cv::Mat mask;
        cv::warpPerspective(colour, warped, cv::Mat(*h), size, cv::INTER_AREA);
        cv::warpPerspective(cv::Mat(colour.size(), CV_8U, cv::Scalar(255)), mask, cv::Mat(*h), size,
                            cv::INTER_LINEAR);
        warped.copyTo(out.image, mask > 128);

        const float pw = static_cast<float>(page.picture.cols),
                    ph = static_cast<float>(page.picture.rows);
        std::vector<cv::Point2f> corners = {{0, 0}, {pw, 0}, {pw, ph}, {0, ph}};
        cv::perspectiveTransform(corners, corners, cv::Mat(*h));
        std::array<cv::Point2f, 4> quad{};
        std::copy(corners.begin(), corners.end(), quad.begin());
        if (platform::vision::VisibleFraction(quad, size) <= 0)
            continue;
        platform::TargetPose truth;
        truth.name = page.name;
        truth.status = platform::TargetStatus::Tracked;
        for (std::size_t i = 0; i < 4; ++i)
            truth.corners[i] = {double{quad[i].x}, double{quad[i].y}};
        const cv::Matx33d r = Rotation(key);
        for (int col = 0; col < 3; ++col) {
            for (int row = 0; row < 3; ++row)
                truth.pose[static_cast<std::size_t>(col * 4 + row)] = r(row, col);
        }
        truth.pose[12] = key.x;
        truth.pose[13] = key.y;
        truth.pose[14] = key.z;
        truth.pose[15] = 1;
        out.truth.push_back(std::move(truth));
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
        cv::Mat noise(size, CV_16SC3);
        cv::theRNG().state = script_.seed * 7919u + static_cast<std::uint32_t>(frame);
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(fx.noise));
        cv::Mat noisy;
        out.image.convertTo(noisy, CV_16SC3);
        noisy += noise;
        noisy.convertTo(out.image, CV_8UC3);
    }
    return out;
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
    frame.grey.assign(grey.data, grey.data + grey.total());
    frame.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
    return frame;
}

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

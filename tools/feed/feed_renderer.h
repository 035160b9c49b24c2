#pragma once
// Renders camera views of printed pages with known poses, for the vision tracker's tests and
// benchmarks: each page moves along keyframes (position and angles, interpolated linearly) in
// front of a pinhole camera, warped onto a textured background, with motion blur, noise,
// lighting changes and occluding boxes over chosen spans of time. The truth of every frame
// (corners and pose of each page in view) comes in the same shape the tracker reports.
//
// Camera frame: OpenCV's (x right, y down, z forward). A page's angles turn it about its own
// axes (yaw about its up axis, pitch about its right axis, roll about its normal); all zero
// is the page facing the camera upright.
//
// A page may instead be a label wrapped round a cylinder (or a cone: two diameters): its
// position is then the middle of the axis, and all angles zero is the axis upright with the
// picture's centre column facing the camera (the tracker's label frame, target_geometry.h).
// The label is drawn as narrow flat strips, the half facing the camera only; its truth has the
// corners of that front half.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar_tracker.h"
#include "platform/camera_feed.h"

namespace lumora::feed {

struct PageKey {
    double t = 0;                         // seconds
    double x = 0, y = 0, z = 50;          // page centre, scene units, camera frame
    double yaw = 0, pitch = 0, roll = 0;  // degrees
};

// Camera-from-target rotation of a page or label at `key`: facing the camera upright, then
// turned by its angles.
cv::Matx33d Rotation(const PageKey& key);

struct LabelShape {
    double side_length = 10;  // along the side, top rim to bottom rim
    double top_diameter = 8;
    double bottom_diameter = 8;
};

struct FeedPage {
    std::string name;
    cv::Mat picture;                    // BGR or grey
    double width = 20, height = 28.28;  // printed size, scene units (a flat page)
    std::optional<LabelShape> label;    // set: a label round this shape instead
    std::vector<PageKey> keys;          // in view from the first key's time to the last's
};

struct Span {
    double from = 0, to = 0;
    bool Covers(double t) const { return t >= from && t < to; }
};

struct Effects {
    double noise = 2.0;  // Gaussian sigma, grey levels
    struct Blur {
        Span span;
        int length = 9;  // pixels
        double angle = 0;
    };
    std::vector<Blur> blur;
    struct Light {
        Span span;
        double gain = 1.0;
        double offset = 0;
    };
    std::vector<Light> lighting;
    struct Occluder {
        Span span;
        cv::Rect2d box;  // fractions of the frame
    };
    std::vector<Occluder> occluders;
};

struct FeedScript {
    int width = 640;
    int height = 480;
    double fps = 30;
    double seconds = 3;
    double vertical_fov = 60;
    std::uint32_t seed = 1;
    std::vector<FeedPage> pages;
    Effects effects;
};

struct RenderedFrame {
    cv::Mat image;                            // BGR
    std::vector<platform::TargetPose> truth;  // pages at least partly in view
};

class FeedRenderer {
  public:
    explicit FeedRenderer(FeedScript script);
    int FrameCount() const;
    RenderedFrame Render(int frame) const;
    // The page's picture-to-frame homography at time t, or none when it is not in view.
    std::optional<cv::Matx33d> PageHomography(const FeedPage& page, double t) const;
    const FeedScript& Script() const { return script_; }

  private:
    // Draws a label's front half; its truth when any of it shows.
    std::optional<platform::TargetPose> DrawLabel(const FeedPage& page, const PageKey& key,
                                                  cv::Mat& image) const;

    FeedScript script_;
    cv::Matx33d camera_;
    cv::Mat background_;
};

// A rendered frame as a camera delivers it (grey and RGB).
platform::CameraFrame ToCameraFrame(const cv::Mat& bgr, std::int64_t number, double time);

// The renderer as a camera source, frame by frame in memory (no video file in between).
class RenderedCameraFeed final : public platform::CameraFeed {
  public:
    explicit RenderedCameraFeed(const FeedRenderer& renderer) : renderer_(renderer) {}
    bool Open(std::string&) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::optional<platform::CameraFrame> Read() override;
    double DeclaredFps() const override { return renderer_.Script().fps; }
    bool Rewind() override {
        next_ = 0;
        return true;
    }
    std::string Describe() const override { return "rendered feed"; }

  private:
    const FeedRenderer& renderer_;
    int next_ = 0;
    bool open_ = true;
};

// Writes every frame to `video` (mp4) and the truth as JSON lines in the `--poses` shape.
// Returns "" or the error.
std::string WriteFeed(const FeedRenderer& renderer, const std::string& video,
                      const std::string& truth);

}  // namespace lumora::feed

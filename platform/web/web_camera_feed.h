#pragma once
// The phone's camera in a browser: getUserMedia (the rear camera preferred, about 640 x 480),
// played into a hidden <video> element; each picture it presents is drawn once into a canvas
// and its RGBA pixels copied into a buffer in wasm memory (FrameBuffer). A page may ask instead
// (globalThis.lumoraCameraFrames = true) for the stream's pictures themselves where the browser
// hands them out (MediaStreamTrackProcessor's VideoFrames): each is copied once in the camera's
// own 4:2:0 layout (I420 or NV12), its luma plane the tracker's grey picture as it stands; in
// desktop Chromium that path reads fewer pictures a second (bench/web/web_camera_bench.mjs), so
// it is not the default. The next Read() hands the picture to the tracker as
// grey and RGB. The page writes into one buffer while Read() works on the other, so a copy
// still landing never tears the picture being read. Opening asks the browser for the camera and
// does not wait for the reader's answer: frames arrive once it is given; a refusal (or no
// camera at all, or a page that is not secure) is logged and said in a notice on the screen
// until the AR camera goes off, and the next time it comes on the browser is asked again.
// Closing stops the stream's tracks (the camera's light goes off).
//
// A live source: Read() gives the newest picture not yet read, or an empty frame (width 0,
// which the tracker skips) while no new one has come, never the end of the source. Pace it
// faster than the camera (FeedTiming fps 60) so no picture waits a frame to be read.
//
// One feed at a time (the page's camera is one). Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera_feed.h"

namespace platform {

class WebCameraFeed final : public CameraFeed {
  public:
    struct Wanted {
        int width = 640;
        int height = 480;
        bool rear = true;  // "environment" rather than "user"
    };
    explicit WebCameraFeed(Wanted wanted);
    WebCameraFeed() : WebCameraFeed(Wanted{}) {}
    ~WebCameraFeed() override;
    WebCameraFeed(const WebCameraFeed&) = delete;
    WebCameraFeed& operator=(const WebCameraFeed&) = delete;

    bool Open(std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    std::optional<CameraFrame> Read() override;
    double DeclaredFps() const override { return 0.0; }
    bool Rewind() override { return false; }
    std::string Describe() const override { return "browser camera"; }

    // How a delivered picture's bytes are laid out.
    enum class Layout {
        Rgba = 0,  // 4 bytes a pixel, R G B A
        I420 = 1,  // luma plane, then the quarter-size U and V planes
        Nv12 = 2,  // luma plane, then one quarter-size plane of U V pairs
        Bgra = 3,  // 4 bytes a pixel, B G R A
    };
    // Bytes of one width x height picture in `layout` (0 when the size cannot be laid out so:
    // 4:2:0 pictures have even sides).
    static std::size_t LayoutBytes(Layout layout, int width, int height);

    // The page's side: a buffer for one width x height picture in `layout`, then the news that
    // one landed in it (`full_range`: luma spans 0-255 rather than video's 16-235), or that the
    // browser gave no camera.
    std::uint8_t* FrameBuffer(int width, int height, Layout layout);
    void Delivered(int width, int height, Layout layout, bool full_range);
    // `why` for the log, `notice` for the reader.
    void Failed(const std::string& why, const std::string& notice);
    // Pictures the page has delivered since the feed was made, those Read() handed on, and
    // those replaced by a newer one before any Read() (dropped).
    std::int64_t DeliveredCount() const { return delivered_; }
    std::int64_t ReadCount() const { return read_; }
    std::int64_t DroppedCount() const { return dropped_; }

  private:
    Wanted wanted_;
    bool open_ = false;
    bool failed_ = false;  // the browser gave no camera: no pictures until closed
    // Picture being written by the page, and the latest delivered one that Read() converts.
    struct Picture {
        std::vector<std::uint8_t> bytes;
        int width = 0;
        int height = 0;
        Layout layout = Layout::Rgba;
        bool full_range = true;
    };
    Picture landing_;
    Picture latest_;
    bool fresh_ = false;  // a picture came that Read() has not handed on
    std::int64_t delivered_ = 0;
    std::int64_t read_ = 0;
    std::int64_t dropped_ = 0;
};

}  // namespace platform

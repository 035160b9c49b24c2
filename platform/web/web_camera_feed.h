#pragma once
// The phone's camera in a browser: getUserMedia (the rear camera preferred, about 640 x 480),
// played into a hidden <video> element; each new camera picture is drawn once into a canvas
// and its RGBA pixels copied straight into a buffer in wasm memory (FrameBuffer), and the next
// Read() hands it to the tracker as grey and RGB. Opening asks the browser for the camera and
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

    // The page's side: a buffer for one width x height RGBA picture, then the news that one
    // landed in it, or that the browser gave no camera.
    std::uint8_t* FrameBuffer(int width, int height);
    void Delivered(int width, int height);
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
    std::vector<std::uint8_t> rgba_;
    int width_ = 0;
    int height_ = 0;
    bool fresh_ = false;  // a picture came that Read() has not handed on
    std::int64_t delivered_ = 0;
    std::int64_t read_ = 0;
    std::int64_t dropped_ = 0;
};

}  // namespace platform

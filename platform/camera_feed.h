#pragma once
// The camera as the vision tracker sees it: a source of frames (8-bit grey and RGB, numbered,
// stamped on the runtime's clock) and the intrinsics of the lens that took them.
//
// A feed is pulled: Read() gives the next frame or none (end of a file or folder, a webcam
// that failed). Who pulls decides the time a frame is shown at: the frame loop stamps live
// frames with the runtime's clock, a scenario shows frame k at its step's time + k / fps on
// the virtual clock, so a recorded run repeats exactly.
//
// Not for: drawing (the renderer keeps its own copy of the background), or recognition.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey{};  // width * height, rows top to bottom
    std::vector<std::uint8_t> rgb{};   // width * height * 3 (R, G, B), or empty when not kept
    double timestamp = 0.0;            // seconds on the runtime's clock
    std::int64_t number = 0;           // 0 for the first frame of a source
};

// A pinhole camera with optional lens distortion (OpenCV's k1 k2 p1 p2 [k3 ...] order).
struct CameraIntrinsics {
    int width = 0;
    int height = 0;
    double fx = 0.0;
    double fy = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    std::vector<double> distortion{};

    // Square pixels, centred, the frame's height spanning `vertical_fov_degrees`.
    static CameraIntrinsics FromVerticalFov(int width, int height,
                                            double vertical_fov_degrees = 60.0);
    // The same camera seen at another frame size (a calibration made at 1280x720 used at
    // 640x360): focal lengths and centre scale with the frame.
    CameraIntrinsics ScaledTo(int new_width, int new_height) const;
};

class CameraFeed {
  public:
    virtual ~CameraFeed() = default;
    // Opens the source; false with `error` saying why (missing file, no such device).
    virtual bool Open(std::string& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The next frame (timestamp 0: the caller stamps it), or none at the end of the source.
    virtual std::optional<CameraFrame> Read() = 0;
    // Frames a second the source declares (0 when it declares none, as a folder does).
    virtual double DeclaredFps() const = 0;
    // Starts again from frame 0 (files and folders); false for a live source.
    virtual bool Rewind() = 0;
    // What this source is, for log lines ("file:clip.mp4").
    virtual std::string Describe() const = 0;
};

}  // namespace platform

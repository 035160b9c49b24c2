#pragma once
// VideoEncoder: writes pictures of a run as an MP4 film with FFmpeg, one picture per frame at
// a fixed rate (30 frames per second of the run's virtual time). H.264 when the FFmpeg build
// has an encoder for it, else MPEG-4 Part 2. The film is complete once Finish() has run (the
// destructor finishes it too, swallowing errors).
//
// Throws std::runtime_error naming the file and the FFmpeg step that failed; pictures must all
// have the size given at construction, with even width and height.

#include <filesystem>
#include <memory>

#include "render/rgba_image.h"

namespace render {

class VideoEncoder {
  public:
    VideoEncoder(const std::filesystem::path& file, int width, int height,
                 int frames_per_second = 30);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    void Add(const RgbaImage& picture);
    void Finish();
    long FramesWritten() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace render

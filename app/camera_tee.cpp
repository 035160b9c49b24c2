/*
 * Reads a frame from the wrapped feed, copies it into the shared latest picture and returns it
 * unaltered.
 */
#include "app/camera_tee.h"

namespace app {

std::optional<platform::CameraFrame> CameraTee::Read() {
    std::optional<platform::CameraFrame> frame = inner_->Read();
    // Without pixels, the previous picture and serial stay as they were.
    if (!frame || frame->rgb.empty())
        return frame;
    render::RgbaImage& picture = latest_->picture;
    if (picture.width != frame->width || picture.height != frame->height)
        picture = render::RgbaImage(frame->width, frame->height);
    const std::size_t pixels =
        static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height);
    // Three bytes become four: pixel 2 reads bytes 6 to 8 and fills 8 to 11.
    for (std::size_t i = 0; i < pixels; ++i) {
        picture.pixels[i * 4] = frame->rgb[i * 3];
        picture.pixels[i * 4 + 1] = frame->rgb[i * 3 + 1];
        picture.pixels[i * 4 + 2] = frame->rgb[i * 3 + 2];
        picture.pixels[i * 4 + 3] = 255;
    }
    ++latest_->serial;
    return frame;
}

}  // namespace app

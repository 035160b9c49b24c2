/*
 * Packs the player's frame, whose rows may be padded, into a picture owned here and returns a
 * pointer to it, which stays good for as long as this object lives unmoved.
 */
#include "render/player_frames.h"

#include <cstring>

namespace render {

VideoFrame PlayerFrames::Current(const platform::VideoPlayer& player,
                                 const std::string& target_object) {
    VideoFrame frame;
    frame.target_object = target_object;
    const platform::VideoFrame current = player.CurrentFrame();
    // A stride shorter than a row would make the copy below run past that row's data.
    if (!current.rgba || current.width <= 0 || current.height <= 0 ||
        current.stride < current.width * 4)
        return frame;
    // serial_ starts at 0, so the empty check is what gets a first frame numbered 0 copied.
    if (current.serial != serial_ || picture_.Empty()) {
        picture_ = RgbaImage(current.width, current.height);
        const auto row = static_cast<std::size_t>(current.width) * 4u;
        for (int y = 0; y < current.height; ++y)
            std::memcpy(picture_.pixels.data() + static_cast<std::size_t>(y) * row,
                        current.rgba +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(current.stride),
                        row);
        serial_ = current.serial;
    }
    frame.image = &picture_;
    frame.serial = serial_;
    return frame;
}

}  // namespace render

// libFuzzer target for the picture decoder: whatever bytes a server sends as a picture must
// decode within the limits or fail with a reason, never crash, read out of bounds or run away
// with memory; a decoded picture holds exactly four bytes a pixel.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host/picture_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    const platform::DecodedPicture decoded = platform::DecodePicture(bytes, {});
    if (decoded.Ok() &&
        decoded.picture.rgba.size() != static_cast<std::size_t>(decoded.picture.width) *
                                           static_cast<std::size_t>(decoded.picture.height) * 4)
        __builtin_trap();
    return 0;
}

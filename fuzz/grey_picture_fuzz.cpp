// libFuzzer target: the server's picture decoders (readers' camera frames, cloud pages). Any
// bytes must decode or come back empty, never crash, and never allocate past the side bound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/cloud/grey_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)server::JpegSize(bytes);
    (void)server::DecodeGreyJpeg(bytes, 640);
    (void)server::DecodeGreyPicture(bytes, 2048);
    return 0;
}

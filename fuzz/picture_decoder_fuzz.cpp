// libFuzzer target for the picture decoder: whatever bytes a server sends as a picture must
// decode within the limits or fail with a reason, never crash, read out of bounds or run away
// with memory. Not part of the default build (it needs clang). Build and run it from the
// repository root:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/picture_decoder_fuzz.cpp platform/host/picture_decoder.cpp -lstb \
//     -o build/picture_decoder_fuzz
//   mkdir -p build/picture-corpus
//   cp demo/tenant/thumbnails/* demo/tenant/notification_images/* build/picture-corpus/
//   build/picture_decoder_fuzz -max_len=65536 -rss_limit_mb=512 build/picture-corpus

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

// libFuzzer target: the content check's MP4 and picture probes. Any file must be reported on in
// one line, never crash, loop or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/scratch_file.h"
#include "server/check/media_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)server::ProbeMp4Video(fuzz::WriteScratch("video.mp4", data, size));
    (void)server::ProbePicture(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

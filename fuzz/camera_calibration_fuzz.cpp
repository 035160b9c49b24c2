// libFuzzer target: the camera calibration file (OpenCV's YAML, XML or JSON storage). Any
// file must be read or refused with an error text, never crash. The reader names the format by
// the file's suffix, so the first byte picks one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_file.h"
#include "platform/host/host_camera_feeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const kSuffixes[] = {".yml", ".xml", ".json"};
    const auto file =
        fuzz::WriteScratch(std::string("calibration") + kSuffixes[data[0] % 3], data + 1, size - 1);
    platform::CameraIntrinsics intrinsics;
    std::string error;
    (void)platform::LoadCameraCalibration(file.string(), intrinsics, error);
    return 0;
}

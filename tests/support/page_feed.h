#pragma once
// A camera feed for the end-to-end scans: a 480 x 360 mp4 of one printed page, 20 cm wide,
// that slides in from the side in half a second, then is held at its distance and turns ten
// degrees by the end; the feed's truth (corners per frame) is written beside it.
//
//   const std::string video = test_support::RenderSlidingPageFeed(
//       {.name = "page_video_loop", .picture = png, .height = 28.28, .fps = 15, .seconds = 2,
//        .from_x = -60, .distance = 55},
//       scratch.Path() / "page.mp4");

#include <filesystem>
#include <string>

namespace test_support {

struct SlidingPage {
    std::string name;
    std::filesystem::path picture;  // what is printed on it
    double height = 0;              // cm; the width is 20 cm
    int fps = 10;
    double seconds = 2;
    double from_x = -60;   // cm, where it enters
    double distance = 50;  // cm from the camera
};

// The video's path; a failure to write it fails the calling test.
std::string RenderSlidingPageFeed(const SlidingPage& page, const std::filesystem::path& video);

}  // namespace test_support

#pragma once
// Printed-looking pages made up on the spot, for test feeds, benchmarks and the demo database:
// a title, columns of text lines, a figure with shapes and a "photo" of smooth colour blobs,
// all seeded by a name, so one name always gives the same page and two names differ.

#include <opencv2/core.hpp>
#include <string>

namespace lumora::feed {

// A colour (BGR) page of `width` x `height` pixels.
cv::Mat MakePageArt(const std::string& seed, int width = 600, int height = 848);

}  // namespace lumora::feed

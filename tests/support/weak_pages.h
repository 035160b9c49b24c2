#pragma once
// The weak pages authors upload when a page has little to see, made from a good page (8-bit
// grey): the quality score's tests and its bench use the same ones.

#include <opencv2/core.hpp>

namespace test_support {

// The page's top eighth (a running header) on bare paper.
cv::Mat HeaderOnly(const cv::Mat& page);
// A soft, washed-out copy: little contrast and no fine print.
cv::Mat Faded(const cv::Mat& page);
// One patch from the page's middle tiled over the whole page.
cv::Mat Tiled(const cv::Mat& page);

}  // namespace test_support

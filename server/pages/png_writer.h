#pragma once
// PNG bytes of an 8-bit grey or BGR picture (cv::Mat CV_8UC1 or CV_8UC3), "" when it cannot
// be encoded: the cloud pages' stored pictures and the dashboard's feature pictures.

#include <opencv2/core.hpp>
#include <string>

namespace server {

std::string PngBytes(const cv::Mat& picture);

}  // namespace server

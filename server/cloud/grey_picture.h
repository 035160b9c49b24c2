#pragma once
// Pictures the server reads — readers' camera frames and the cloud pages' reference pictures —
// decoded to 8-bit grey with libjpeg-turbo and libpng. The server keeps to these two small
// decoders rather than a general image library: it reads only JPEG and PNG, and outside bytes
// go through decoders hardened for them.
//
//   const cv::Mat grey = server::DecodeGreyJpeg(body, 640);  // empty: not a JPEG, or too large

#include <opencv2/core.hpp>

#include <string_view>

namespace server {

// The width and height a JPEG's header declares, read without decoding the picture, so a small
// body cannot make the server allocate a huge one; {0, 0} when it is not a JPEG.
cv::Size JpegSize(std::string_view bytes);

// A JPEG picture as one grey channel; empty when the bytes are not one, are damaged beyond
// decoding, or declare more than max_side pixels on a side (refused from the header, before
// anything is allocated).
cv::Mat DecodeGreyJpeg(std::string_view bytes, int max_side);

// A JPEG or PNG picture as one grey channel; empty when the bytes are neither, are damaged
// beyond decoding, or declare more than max_side pixels on a side.
cv::Mat DecodeGreyPicture(std::string_view bytes, int max_side = 8192);

}  // namespace server

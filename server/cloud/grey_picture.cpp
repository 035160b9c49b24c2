#include "server/cloud/grey_picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>

namespace server {
namespace {

struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegFree>;

const unsigned char* Bytes(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

bool IsPng(std::string_view bytes) {
    return bytes.size() >= 8 && png_sig_cmp(Bytes(bytes), 0, 8) == 0;
}

// The size the header declares; {0, 0} when it is not a JPEG.
cv::Size HeaderSize(void* decoder, std::string_view bytes) {
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colours = 0;
    if (!decoder ||
        tjDecompressHeader3(decoder, Bytes(bytes), static_cast<unsigned long>(bytes.size()), &width,
                            &height, &subsampling, &colours) != 0)
        return {};
    return {width, height};
}

bool Fits(int width, int height, int max_side) {
    return width > 0 && height > 0 && std::max(width, height) <= max_side;
}

cv::Mat DecodeGreyPng(std::string_view bytes, int max_side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    if (!Fits(width, height, max_side)) {
        png_image_free(&image);
        return {};
    }
    // Read as colour and weighed to grey like the JPEG's own luma (and like the app's reader of
    // the same pictures), not libpng's linear-light grey, so a page's features come out alike.
    image.format = PNG_FORMAT_RGB;
    cv::Mat colour(height, width, CV_8UC3);
    if (!png_image_finish_read(&image, nullptr, colour.data, static_cast<png_int_32>(colour.step),
                               nullptr)) {
        png_image_free(&image);
        return {};
    }
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

}  // namespace

cv::Mat DecodeGreyJpeg(std::string_view bytes, int max_side) {
    const TurboJpeg decoder(tjInitDecompress());
    const cv::Size size = HeaderSize(decoder.get(), bytes);
    const int width = size.width;
    const int height = size.height;
    if (!Fits(width, height, max_side))
        return {};
    cv::Mat grey(height, width, CV_8UC1);
    // A warning (a truncated or slightly damaged stream) still leaves a usable picture, as
    // cameras' files sometimes are; only a fatal error refuses it.
    if (tjDecompress2(decoder.get(), Bytes(bytes), static_cast<unsigned long>(bytes.size()),
                      grey.data, width, static_cast<int>(grey.step), height, TJPF_GRAY, 0) != 0 &&
        tjGetErrorCode(decoder.get()) == TJERR_FATAL)
        return {};
    return grey;
}

cv::Size JpegSize(std::string_view bytes) {
    const TurboJpeg decoder(tjInitDecompress());
    return HeaderSize(decoder.get(), bytes);
}

cv::Mat DecodeGreyPicture(std::string_view bytes, int max_side) {
    if (IsPng(bytes))
        return DecodeGreyPng(bytes, max_side);
    return DecodeGreyJpeg(bytes, max_side);
}

}  // namespace server

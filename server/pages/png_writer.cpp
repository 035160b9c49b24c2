/*
 * Encodes a picture in memory with libpng's simplified API, calling it twice: once for the size,
 * once for the bytes.
 */
#include "server/pages/png_writer.h"

#include <png.h>

namespace server {

std::string PngBytes(const cv::Mat& picture) {
    if (picture.empty() || (picture.type() != CV_8UC1 && picture.type() != CV_8UC3)) {
        return "";
    }
    // The row stride of 0 below tells libpng that rows are packed, so a view into a larger picture
    // is copied first.
    const cv::Mat rows = picture.isContinuous() ? picture : picture.clone();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rows.cols);
    image.height = static_cast<png_uint_32>(rows.rows);
    image.format = rows.channels() == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows.data, 0, nullptr)) {
        return "";
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rows.data, 0, nullptr)) {
        return "";
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace server

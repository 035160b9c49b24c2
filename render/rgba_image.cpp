/*
 * Keeps pictures as tightly packed RGBA bytes and moves them to and from files through the stb
 * libraries, whose code is compiled privately into this source. Writing throws when it fails,
 * while reading returns an empty picture, so callers must check Empty() after a read.
 */
#include "render/rgba_image.h"

#include <cstring>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace render {

RgbaImage::RgbaImage(int w, int h, glm::u8vec4 fill) : width(w), height(h) {
    pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::memcpy(&pixels[i], &fill[0], 4);
}

// Four bytes per pixel, row after row: in a picture 10 wide, (3, 2) starts at byte (2 * 10 + 3) *
// 4 = 92. Neither x nor y is checked.
glm::u8vec4 RgbaImage::At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           4u;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

void RgbaImage::Set(int x, int y, glm::u8vec4 colour) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           4u;
    std::memcpy(&pixels[at], &colour[0], 4);
}

void WritePng(const RgbaImage& image, const std::filesystem::path& file) {
    // Empty() is tested first, so stb never gets a picture without pixels; the last argument is
    // the length of a row in bytes.
    if (image.Empty() || stbi_write_png(file.c_str(), image.width, image.height, 4,
                                        image.pixels.data(), image.width * 4) == 0)
        throw std::runtime_error("cannot write the picture " + file.string());
}

RgbaImage ReadPicture(const std::filesystem::path& file) {
    int w = 0;
    int h = 0;
    int channels = 0;
    // The final 4 makes stb expand grey or RGB files to RGBA, whatever count it reports in
    // channels.
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);
    RgbaImage image;
    if (!data)
        return image;
    image.width = w;
    image.height = h;
    // The pixels are copied because stb allocated the buffer, which must go back through
    // stbi_image_free.
    image.pixels.assign(data,
                        data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    stbi_image_free(data);
    return image;
}

}  // namespace render

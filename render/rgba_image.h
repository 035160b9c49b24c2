#pragma once
// RgbaImage: a picture in memory, 8-bit RGBA, rows from the top. The currency of the drawing:
// camera frames, video frames, loaded sprites and read-back screens.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <glm/glm.hpp>

namespace render {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(int w, int h, glm::u8vec4 fill = {0, 0, 0, 255});

    bool Empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y), x from the left, y from the top; callers keep inside the picture.
    glm::u8vec4 At(int x, int y) const;
    void Set(int x, int y, glm::u8vec4 colour);
};

// Writes a PNG; throws std::runtime_error naming the file when it cannot.
void WritePng(const RgbaImage& image, const std::filesystem::path& file);
// Reads a PNG or JPEG into RGBA; an empty picture when the file is missing or not a picture.
RgbaImage ReadPicture(const std::filesystem::path& file);

}  // namespace render

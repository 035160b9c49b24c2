// The server's own picture reader: readers' frames and cloud pages' pictures, JPEG or PNG, to
// grey, refusing what is not a picture or is larger than asked for.
#include "server/cloud/grey_picture.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

// Blue rises with x and green with y, in OpenCV's blue, green, red order, so a swapped axis or
// channel changes the grey values. The integer division stays below 255: at width 64 the last
// column gives 63 * 255 / 64 = 251.
cv::Mat Gradient(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = {static_cast<unsigned char>(x * 255 / width),
                                           static_cast<unsigned char>(y * 255 / height), 90};
    return picture;
}

// The extension picks the codec. Building the string from iterators keeps zero bytes, which
// picture data contains.
std::string Encoded(const cv::Mat& picture, const std::string& extension) {
    std::vector<unsigned char> bytes;
    cv::imencode(extension, picture, bytes);
    return {bytes.begin(), bytes.end()};
}

TEST(GreyPicture, JpegAndPngDecodeToTheSameGreyAsTheEncoderSaw) {
    const cv::Mat colour = Gradient(64, 48);
    cv::Mat expected;
    cv::cvtColor(colour, expected, cv::COLOR_BGR2GRAY);
    for (const std::string extension : {".jpg", ".png"}) {
        SCOPED_TRACE(extension);
        const cv::Mat grey = server::DecodeGreyPicture(Encoded(colour, extension));
        ASSERT_EQ(grey.type(), CV_8UC1);
        ASSERT_EQ(grey.size(), cv::Size(64, 48));
        // NORM_INF is the largest difference at one pixel. PNG is lossless, so only rounding in
        // the grey conversion is allowed for; JPEG changes pixels and gets 12.
        EXPECT_LE(cv::norm(grey, expected, cv::NORM_INF), extension == ".png" ? 1 : 12);
    }
    EXPECT_EQ(server::JpegSize(Encoded(colour, ".jpg")), cv::Size(64, 48));
}

TEST(GreyPicture, WhatIsNotAPictureOrIsTooLargeIsRefused) {
    const std::string jpeg = Encoded(Gradient(64, 48), ".jpg");
    const std::string png = Encoded(Gradient(64, 48), ".png");
    // A limit of 63 is one below the picture's width of 64. Twenty bytes of a PNG end right after
    // the width, before the height.
    const struct {
        const char* what;
        std::string bytes;
        int max_side;
    } cases[] = {
        {"empty", "", 100},
        {"text", "not a picture at all", 100},
        {"JPEG cut in its header", jpeg.substr(0, 20), 100},
        {"PNG cut in its header", png.substr(0, 20), 100},
        {"JPEG wider than allowed", jpeg, 63},
        {"PNG wider than allowed", png, 63},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        EXPECT_TRUE(server::DecodeGreyPicture(refused.bytes, refused.max_side).empty());
    }
    // JpegSize reports an empty size for other formats, and also for a bare start marker with no
    // frame header after it.
    EXPECT_EQ(server::JpegSize(png), cv::Size());
    EXPECT_EQ(server::JpegSize("\xFF\xD8"), cv::Size());
}

}  // namespace

#pragma once
// A printed page for the web benches, made from a fixed seed so a native and a wasm build see
// the same pixels: blocks of "lines" of dark strokes on a light page with a photo block, and
// the same under a gentle light and sensor noise as a camera frame would show it.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace bench_web {

// `size` pixels of print (8-bit grey), its lines and photo placed in proportion.
inline cv::Mat MakePrint(cv::Size size, unsigned seed) {
    cv::RNG rng(seed);
    cv::Mat print(size, CV_8UC1, cv::Scalar(225));
    const int margin = size.width / 16;
    const int right = size.width - margin;
    for (int y = margin; y + 9 < size.height * 7 / 8; y += 16) {
        int x = margin;
        while (x < right) {
            const int word = rng.uniform(12, 60);
            cv::rectangle(print, cv::Rect(x, y, std::min(word, right - x), rng.uniform(5, 9)),
                          cv::Scalar(rng.uniform(20, 90)), cv::FILLED);
            x += word + rng.uniform(5, 12);
        }
    }
    const cv::Rect photo_box(size.width * 5 / 8, size.height * 7 / 12, size.width * 5 / 16,
                             size.height * 5 / 16);
    cv::Mat photo(photo_box.size(), CV_8UC1);
    rng.fill(photo, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(photo, photo, cv::Size(9, 9), 3.0);
    photo.copyTo(print(photo_box));
    return print;
}

// Sensor noise (normal, sigma 6) added to `picture`, from `seed`.
inline void AddNoise(cv::Mat& picture, unsigned seed) {
    cv::RNG rng(seed);
    cv::Mat noise(picture.size(), CV_8UC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    picture += noise;
}

}  // namespace bench_web

// The tracker's per-frame feature cost, the same program natively and in a browser: the
// keypoints and descriptors of one 640 x 480 camera frame (vision::ExtractFrameFeatures, 1000
// points, the detector's own call), on one thread, warm, median of the runs. The frame is made
// here from a fixed seed, so both builds see exactly the same pixels.
//
//   bench_web_frame_features [RUNS]      prints {"frame": "640x480", "median_ms": ..., ...}
// bench/web/web_bench.mjs runs it natively and as wasm in chromium, in one run.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vision/page_features.h"

namespace {

// Print-like texture: blocks of "lines" of dark strokes on a light page with a photo block,
// under a gentle light gradient and sensor noise.
cv::Mat MakeFrame() {
    cv::RNG rng(20240615);
    cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(225));
    for (int line = 0; line < 26; ++line) {
        int x = 40;
        const int y = 30 + line * 16;
        while (x < 600) {
            const int word = rng.uniform(12, 60);
            cv::rectangle(frame, cv::Rect(x, y, std::min(word, 600 - x), rng.uniform(5, 9)),
                          cv::Scalar(rng.uniform(20, 90)), cv::FILLED);
            x += word + rng.uniform(5, 12);
        }
    }
    cv::Mat photo(150, 200, CV_8UC1);
    rng.fill(photo, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(photo, photo, cv::Size(9, 9), 3.0);
    photo.copyTo(frame(cv::Rect(400, 280, 200, 150)));
    cv::Mat noise(frame.size(), CV_8UC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    frame += noise;
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    cv::setNumThreads(1);
    const cv::Mat frame = MakeFrame();
    std::size_t points = 0;
    for (int i = 0; i < 5; ++i)
        points = vision::ExtractFrameFeatures(frame, 1000).keypoints.size();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        points = vision::ExtractFrameFeatures(frame, 1000).keypoints.size();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "{\"frame\": \"640x480\", \"points\": %zu, \"runs\": %d, \"median_ms\": %.2f, "
        "\"fastest_ms\": %.2f}\n",
        points, runs, times[times.size() / 2], times.front());
    return 0;
}

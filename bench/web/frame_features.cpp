// The tracker's per-frame costs, the same program natively and in a browser, on one thread,
// warm, medians of the runs; the frames are made here from fixed seeds, so both builds see the
// same pixels:
//   features  the keypoints and descriptors of one 640 x 480 camera frame
//             (vision::ExtractFrameFeatures, 1000 points: the detector's own call);
//   follow    the frame loop's own work on each frame while a page is held: the frame's
//             pyramid and the page's track moved onto it (vision::PageTrack::Advance: optical
//             flow, refit, alignment with the page's picture and its check), on a page drifting
//             slowly across 640 x 480 frames, found once by vision::DetectPages.
//
//   bench_web_frame_features [RUNS]      prints {"frame": "640x480", "median_ms": ..., ...}
// bench/web/web_bench.mjs runs it natively and as wasm in chromium, in one run.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/web/printed_page.h"
#include "vision/frame_pyramid.h"
#include "vision/page_detector.h"
#include "vision/page_features.h"
#include "vision/page_index.h"
#include "vision/page_track.h"

namespace {

const cv::Size kFrame(640, 480);

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename Work>
double Milliseconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Frame `i` of the held page: the print (600 x 800 pixels, 20 x 26.7 units) filling most of
// the frame, drifting a few pixels a frame and turning slightly, on a dark desk.
cv::Mat HeldPage(const cv::Mat& print, int i) {
    const double t = i / 30.0;
    const double scale = 0.5 + 0.02 * std::sin(t);
    const double angle = 0.05 * std::sin(0.7 * t);
    const double cx = 320 + 30 * std::sin(0.9 * t);
    const double cy = 240 + 20 * std::cos(1.1 * t);
    const double c = std::cos(angle) * scale;
    const double s = std::sin(angle) * scale;
    const cv::Matx23d place(c, -s, cx - c * print.cols / 2.0 + s * print.rows / 2.0, s, c,
                            cy - s * print.cols / 2.0 - c * print.rows / 2.0);
    cv::Mat frame(kFrame, CV_8UC1, cv::Scalar(40));
    cv::warpAffine(print, frame, cv::Mat(place), kFrame, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    bench_web::AddNoise(frame, 1000u + static_cast<unsigned>(i));
    return frame;
}

// Median ms per frame of the pyramid and the track's advance; -1 when the page is not found
// or the track lost.
double FollowMedian(int runs) {
    const cv::Mat print = bench_web::MakePrint(cv::Size(600, 800), 7);
    const vision::PageFeatures features = vision::ExtractPageFeatures(print);
    vision::PageIndex index;
    index.Build({&features});
    vision::TargetModel model;
    model.picture = print.size();
    model.width = 20.0f;
    model.height = 20.0f * 800.0f / 600.0f;
    const std::vector<vision::DetectorPage> pages{{&features, model, &print}};
    const double focal = 240.0 / std::tan(30.0 * CV_PI / 180.0);
    const vision::Camera camera{cv::Matx33d(focal, 0, 320, 0, focal, 240, 0, 0, 1), {}};
    vision::PyramidPool pool;
    std::shared_ptr<const vision::FramePyramid> previous = pool.Build(HeldPage(print, 0));
    const std::vector<vision::Detection> found =
        vision::DetectPages(*previous, index, pages, camera, {});
    if (found.empty())
        return -1;
    vision::PageTrack track(model, print, features, found.front());
    const int warm = 5;
    std::vector<cv::Mat> frames;
    for (int i = 1; i <= warm + runs; ++i)
        frames.push_back(HeldPage(print, i));
    std::vector<double> times;
    for (int i = 0; i < warm + runs; ++i) {
        vision::TrackQuality quality;
        const double ms = Milliseconds([&] {
            std::shared_ptr<const vision::FramePyramid> current =
                pool.Build(frames[static_cast<std::size_t>(i)]);
            quality = track.Advance(*previous, *current, camera);
            previous = std::move(current);
        });
        if (!quality.ok)
            return -1;
        if (i >= warm)
            times.push_back(ms);
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    cv::setNumThreads(1);
    cv::Mat frame = bench_web::MakePrint(kFrame, 20240615);
    bench_web::AddNoise(frame, 20240616);
    std::size_t points = 0;
    for (int i = 0; i < 5; ++i)
        points = vision::ExtractFrameFeatures(frame, 1000).keypoints.size();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(Milliseconds(
            [&] { points = vision::ExtractFrameFeatures(frame, 1000).keypoints.size(); }));
    std::sort(times.begin(), times.end());
    const double follow = FollowMedian(runs);
    std::printf(
        "{\"frame\": \"640x480\", \"points\": %zu, \"runs\": %d, \"median_ms\": %.2f, "
        "\"fastest_ms\": %.2f, \"follow_median_ms\": %.2f}\n",
        points, runs, times[times.size() / 2], times.front(), follow);
    return 0;
}

#pragma once
// A page picture laid into a plain frame, as the picture check and alignment tests look at
// one: the mapping of a page at about a sixth of a 640x480 frame, turned, and the frame it
// makes on a textured desk.

#include <opencv2/imgproc.hpp>

#include "vision/frame_pyramid.h"

namespace vision_test {

// The page picture -> frame mapping of a page at about a sixth of a 640x480 frame, turned.
inline cv::Matx33d PageInFrame(cv::Size picture) {
    const double scale = 220.0 / std::max(picture.width, picture.height);
    const double turn = 0.3;
    const double c = scale * std::cos(turn);
    const double s = scale * std::sin(turn);
    const cv::Matx33d centred(1, 0, -picture.width / 2.0, 0, 1, -picture.height / 2.0, 0, 0, 1);
    return cv::Matx33d(c, -s, 320, s, c, 240, 0.00002, 0.00001, 1) * centred;
}

// The frame: a textured desk with `shown` warped onto it by `h`.
inline cv::Mat Frame(const cv::Mat& shown, const cv::Matx33d& h) {
    cv::Mat frame(480, 640, CV_8U);
    cv::randu(frame, 60, 110);
    cv::GaussianBlur(frame, frame, {5, 5}, 1.5);
    cv::warpPerspective(shown, frame, cv::Mat(h), frame.size(), cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    return frame;
}

inline vision::FramePyramid PyramidOf(const cv::Mat& frame) {
    vision::FramePyramid pyramid;
    pyramid.Build(frame);
    return pyramid;
}

}  // namespace vision_test

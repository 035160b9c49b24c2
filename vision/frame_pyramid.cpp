/*
 * Builds the image levels that optical flow and feature detection read, walks a picture octave by
 * octave, and reuses pyramids that nobody holds.
 */
#include "vision/frame_pyramid.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace vision {

void FramePyramid::Build(const cv::Mat& grey, FlowDerivatives derivatives) {
    const bool with_derivatives = derivatives == FlowDerivatives::Yes;
    // With derivatives OpenCV puts one after each image, so Level(2) is levels_[4]; without them
    // it is levels_[2].
    step_ = with_derivatives ? 2 : 1;
    if (grey.empty()) {
        levels_.clear();
        return;
    }
    // Not the input itself: the frame is copied into the pyramid's own bordered storage.
    cv::buildOpticalFlowPyramid(grey, levels_, kFlowWindow, kFlowLevels, with_derivatives,
                                cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, false);
}

void ForEachOctave(const cv::Mat& grey, double first_scale,
                   const std::function<bool(const cv::Mat& level, double scale)>& visit) {
    if (grey.empty() || first_scale <= 0)
        return;
    cv::Mat level = grey;
    if (first_scale != 1.0) {
        cv::resize(grey, level, cv::Size(), first_scale, first_scale,
                   first_scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    // Only `visit` ends the loop. Each half gets a Mat of its own, because at scale 1 `level`
    // shares its pixels with the caller's `grey`.
    for (double scale = first_scale; visit(level, scale); scale *= 0.5) {
        cv::Mat half;
        cv::pyrDown(level, half);
        level = half;
    }
}

std::shared_ptr<const FramePyramid> PyramidPool::Build(const cv::Mat& grey) {
    std::shared_ptr<FramePyramid> free;
    for (const auto& pyramid : pyramids_) {
        // A count of 1 is the pool's own reference; the loop variable is a reference so as not to
        // raise it.
        if (pyramid.use_count() == 1) {
            free = pyramid;
            break;
        }
    }
    if (!free) {
        free = std::make_shared<FramePyramid>();
        pyramids_.push_back(free);
    }
    free->Build(grey);
    return free;
}

}  // namespace vision

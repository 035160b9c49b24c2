/*
 * Tracks points with pyramidal Lucas-Kanade and leaves both lists paired index for index, lost
 * points gone from each.
 */
#include "vision/flow_points.h"

#include <opencv2/video/tracking.hpp>
#include <utility>

namespace vision {

void FollowByFlow(const FramePyramid& previous, const FramePyramid& current,
                  std::vector<cv::Point2f>& picture_points, std::vector<cv::Point2f>& frame_points,
                  std::vector<cv::Point2f>& moved, std::vector<unsigned char>& status,
                  std::vector<float>& error) {
    static const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03);
    cv::calcOpticalFlowPyrLK(previous.ForFlow(), current.ForFlow(), frame_points, moved, status,
                             error, kFlowWindow, kFlowLevels, stop, cv::OPTFLOW_USE_INITIAL_FLOW);
    const cv::Size size = current.Size();
    for (std::size_t i = 0; i < status.size(); ++i)
        status[i] = status[i] && InsideFrame(moved[i], size, 1.0f);
    // After the swap `frame_points` holds the new positions and the scratch list the old ones;
    // KeepWhere has to follow it, so that the new positions are what is compacted.
    std::swap(frame_points, moved);
    KeepWhere(status, picture_points, frame_points);
}

}  // namespace vision

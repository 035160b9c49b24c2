#pragma once
// The point lists both trackers (flat pages and cylinder labels) carry from frame to frame by
// optical flow: whether a point is still inside the frame, keeping the pairs that survived, and
// the flow step itself.

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

#include "vision/frame_pyramid.h"

namespace vision {

inline const cv::TermCriteria kFlowStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03);

inline bool InsideFrame(cv::Point2f p, cv::Size frame, float margin) {
    return p.x >= margin && p.y >= margin && p.x < static_cast<float>(frame.width) - margin &&
           p.y < static_cast<float>(frame.height) - margin;
}

// Keeps the entries of both lists where keep[i] is set.
inline void KeepWhere(const std::vector<unsigned char>& keep, std::vector<cv::Point2f>& a,
                      std::vector<cv::Point2f>& b) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i]) {
            a[out] = a[i];
            b[out] = b[i];
            ++out;
        }
    }
    a.resize(out);
    b.resize(out);
}

// Carries each of `frame_points` from `previous` to `current` by optical flow, starting from its
// entry in `moved` (where the last motion puts it). A pair whose point is lost, or ends within a
// pixel of the frame's edge, leaves both lists. `moved`, `status` and `error` are scratch.
void FollowByFlow(const FramePyramid& previous, const FramePyramid& current,
                  std::vector<cv::Point2f>& picture_points, std::vector<cv::Point2f>& frame_points,
                  std::vector<cv::Point2f>& moved, std::vector<unsigned char>& status,
                  std::vector<float>& error);

}  // namespace vision

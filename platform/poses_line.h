#pragma once
// One processed camera frame as a line of `lumora run --poses`: the tracker reports it, the
// feed renderer writes the truth of its generated feeds in the same form, so the two compare
// line by line.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ar_tracker.h"

namespace platform {

// What one processed frame showed: the targets with a pose.
struct FrameReport {
    std::int64_t frame = 0;
    double time = 0;
    std::vector<TargetPose> targets;
};

// {"frame":k,"t":s,"targets":[{"name":N,"status":S,"corners":[[x,y],...],"pose":[16]}]}.
std::string ToPosesLine(const FrameReport& report);

}  // namespace platform

/*
 * Writes one frame report as a single line of JSON, with one entry per target in report order.
 */
#include "platform/poses_line.h"

#include <nlohmann/json.hpp>

namespace platform {

std::string ToPosesLine(const FrameReport& report) {
    nlohmann::json line = {
        {"frame", report.frame}, {"t", report.time}, {"targets", nlohmann::json::array()}};
    for (const auto& target : report.targets) {
        nlohmann::json corners = nlohmann::json::array();
        for (const auto& corner : target.corners)
            corners.push_back(nlohmann::json::array({corner[0], corner[1]}));
        nlohmann::json pose = nlohmann::json::array();
        for (const double value : target.pose)
            pose.push_back(value);
        // nlohmann::json sorts object keys, so an entry is written as corners, name, pose, status,
        // whatever the order of these assignments.
        nlohmann::json entry = nlohmann::json::object();
        entry["name"] = target.name;
        entry["status"] = platform::ToString(target.status);
        entry["corners"] = std::move(corners);
        entry["pose"] = std::move(pose);
        line["targets"].push_back(std::move(entry));
    }
    // Without an indent argument dump puts no line breaks in; the caller ends the line.
    return line.dump();
}

}  // namespace platform

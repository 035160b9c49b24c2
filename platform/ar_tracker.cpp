/*
 * Helpers that classify a target status and name it for text output.
 */
#include "platform/ar_tracker.h"

namespace platform {

// Limited does not count as found, although it ranks above NoPose.
bool IsFound(TargetStatus status) {
    return status == TargetStatus::Detected || status == TargetStatus::Tracked ||
           status == TargetStatus::ExtendedTracked;
}

const char* ToString(TargetStatus status) {
    switch (status) {
        case TargetStatus::NoPose:
            return "NO_POSE";
        case TargetStatus::Limited:
            return "LIMITED";
        case TargetStatus::Detected:
            return "DETECTED";
        case TargetStatus::Tracked:
            return "TRACKED";
        case TargetStatus::ExtendedTracked:
            return "EXTENDED_TRACKED";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "NO_POSE";
}

}  // namespace platform

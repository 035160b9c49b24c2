/*
 * Gives each connectivity status a fixed text; a value outside the enumeration reads as "Pending",
 * as if no probe had finished yet.
 */
#include "platform/reachability.h"

namespace platform {

const char* ToString(ReachabilityStatus status) {
    switch (status) {
        case ReachabilityStatus::Pending:
            return "Pending";
        case ReachabilityStatus::NotReachable:
            return "NotReachable";
        case ReachabilityStatus::WalledGarden:
            return "WalledGarden";
        case ReachabilityStatus::Reachable:
            return "Reachable";
    }
    return "Pending";
}

}  // namespace platform

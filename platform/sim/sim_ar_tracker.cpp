#include "platform/sim/sim_ar_tracker.h"

namespace platform {

// The kept subscriptions pass the state's signals on as this tracker's.
SimArTracker::SimArTracker()
    : forwarded_(
          state_.RaiseAs(started_, cloud_initialized_, cloud_scanning_changed_, cloud_result_)) {}

}  // namespace platform

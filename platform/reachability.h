#pragma once
// The connectivity checker: probes an address that answers an empty 204 at a fixed interval
// and reports what it found. Notifications are raised on the main thread from Pump().

#include "platform/signal.h"

namespace platform {

enum class ReachabilityStatus {
    Pending,       // no probe has finished yet
    NotReachable,  // no name resolution / no connection
    WalledGarden,  // answered, but not with the empty 204 (a log-in portal)
    Reachable,
};

const char* ToString(ReachabilityStatus status);

struct ReachabilityConfig {
    double interval_seconds = 10.0;
    double timeout_seconds = 10.0;
    bool log_output = false;
};

class Reachability {
  public:
    virtual ~Reachability() = default;
    virtual void Configure(const ReachabilityConfig& config) = 0;
    virtual void StartPeriodicProbing() = 0;
    virtual void ProbeNow() = 0;
    virtual ReachabilityStatus Status() const = 0;

    Signal<ReachabilityStatus>& StatusChanged() { return status_changed_; }
    Signal<ReachabilityStatus>& ProbeFinished() { return probe_finished_; }

  protected:
    Signal<ReachabilityStatus> status_changed_{"Reachability.StatusChanged"};
    Signal<ReachabilityStatus> probe_finished_{"Reachability.ProbeFinished"};
};

}  // namespace platform

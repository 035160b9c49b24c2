#pragma once
// The simulated connectivity checker: the scenario says what the network is like
// (SetNetwork); probes run on the virtual clock at the configured interval, and ProbeNow()
// finishes in the next Pump. Each finished probe raises ProbeFinished, and StatusChanged
// first when the status differs from the last one.

#include <functional>

#include "engine/services.h"
#include "platform/reachability.h"

namespace platform {

class SimReachability final : public Reachability, public engine::Pumpable {
  public:
    explicit SimReachability(std::function<double()> clock = nullptr);

    void SetNetwork(ReachabilityStatus status) { network_ = status; }

    void Configure(const ReachabilityConfig& config) override { config_ = config; }
    void StartPeriodicProbing() override;
    void ProbeNow() override { probe_requested_ = true; }
    ReachabilityStatus Status() const override { return status_; }
    void Pump() override;

    const ReachabilityConfig& Config() const { return config_; }
    int ProbesRun() const { return probes_run_; }

  private:
    void FinishProbe();
    double Now() const { return clock_ ? clock_() : 0.0; }

    std::function<double()> clock_;
    ReachabilityConfig config_;
    ReachabilityStatus network_ = ReachabilityStatus::Reachable;
    ReachabilityStatus status_ = ReachabilityStatus::Pending;
    bool periodic_ = false;
    bool probe_requested_ = false;
    double next_probe_at_ = 0.0;
    int probes_run_ = 0;
};

}  // namespace platform

#pragma once
// The real connectivity checker: a GET of the probe address (settings' probe_url) that must
// answer 204 with an empty body. Any other answer (a log-in portal's page, a redirect, another
// status) is a walled garden; no answer within the time-out (name resolution, refused, TLS,
// silence) is not reachable. Both count as not connected.
//
// Runs on libcurl's multi interface with a transfer of its own, outside the app's web client:
// probes are neither logged nor shown as app requests. Pump() (each frame) moves a probe on
// without blocking, starts the periodic probe when due and raises the notifications on the
// main thread: StatusChanged first when the status differs, then ProbeFinished. One probe at a
// time: a probe asked for while one runs is folded into it.
//
// Not thread-safe: construct, use and destroy on the main thread.

#include <curl/curl.h>

#include <functional>
#include <string>

#include "engine/services.h"
#include "platform/reachability.h"

namespace platform {

struct HostReachabilityOptions {
    std::string probe_url{};
    std::string ca_file{};  // "" = the system's CA store
    // Seconds on a steady clock; the steady clock when not given.
    std::function<double()> clock{};
};

class HostReachability final : public Reachability, public engine::Pumpable {
  public:
    explicit HostReachability(HostReachabilityOptions options);
    ~HostReachability() override;
    HostReachability(const HostReachability&) = delete;
    HostReachability& operator=(const HostReachability&) = delete;

    void Configure(const ReachabilityConfig& config) override { config_ = config; }
    void StartPeriodicProbing() override;
    void ProbeNow() override { probe_requested_ = true; }
    ReachabilityStatus Status() const override { return status_; }
    void Pump() override;

    // The address probed from the next probe on (a probe under way finishes with the old one).
    void SetProbeUrl(std::string url) { options_.probe_url = std::move(url); }
    const std::string& ProbeUrl() const { return options_.probe_url; }

    bool ProbeInFlight() const { return easy_ != nullptr; }
    // A probe is under way and its answer has not come yet (once it has, the next Pump
    // reports it).
    bool AwaitingAnswer() const { return easy_ != nullptr && running_ > 0; }
    // Waits up to `seconds` of real time for the probe's transfer to move on, and moves it
    // on; raises nothing (Pump does). For a runner that gives requests the real time they need.
    void WaitForActivity(double seconds);

  private:
    void BeginProbe();
    void FinishProbe(CURLcode result);
    void EndTransfer();
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    double Now() const;

    HostReachabilityOptions options_;
    ReachabilityConfig config_;
    ReachabilityStatus status_ = ReachabilityStatus::Pending;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    std::size_t body_bytes_ = 0;
    int running_ = 0;
    bool periodic_ = false;
    bool probe_requested_ = false;
    double next_probe_at_ = 0.0;
};

}  // namespace platform

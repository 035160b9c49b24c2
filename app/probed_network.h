#pragma once
// The real connectivity probe of a run against real servers, and the scenario's "network"
// step for it. The probe (platform::HostReachability) asks the settings' probe_url, on the
// run's virtual clock; a "network" step points it elsewhere from its next probe on:
//   online   the settings' probe_url (the server's empty 204)
//   offline  a loopback port this run holds closed (bound, never listening): refused at once
//   walled   the root page ("/") of the probe's own server: an answer, never the empty 204,
//            as a log-in portal answers with its own page
// The app's own requests are not affected: the real web client has no switch for that.
//
// Main thread only, like the probe it owns.

#include <functional>
#include <string>

#include "platform/host/host_reachability.h"

namespace app {

class ProbedNetwork {
  public:
    ProbedNetwork(std::string probe_url, std::string ca_file, std::function<double()> clock);
    ~ProbedNetwork();
    ProbedNetwork(const ProbedNetwork&) = delete;
    ProbedNetwork& operator=(const ProbedNetwork&) = delete;

    platform::HostReachability& Probe() { return probe_; }

    // Where the probe asks from its next probe on (Pending is not a network: refused).
    void Set(platform::ReachabilityStatus network);

    std::string OfflineUrl();
    std::string WalledUrl() const;

  private:
    platform::HostReachability probe_;
    std::string online_url_;
    int closed_socket_ = -1;
    int closed_port_ = 0;
};

}  // namespace app

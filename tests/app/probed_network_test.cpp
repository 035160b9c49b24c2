// The "network" step against a real server: the real probe is pointed at an address that
// answers as that network would, and the runner's settling waits for its answer (real time)
// so the answer reaches the app in the frame after the one that sent the probe.
#include "app/probed_network.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tls_test_server.h"

namespace {

using platform::ReachabilityStatus;

TEST(ProbedNetwork, EachNetworkAnswersAsItsNameSaysFromTheNextProbeOn) {
    const auto certs = test_support::TestCertificates::Make("probed-network");
    test_support::TlsTestServer server(certs);
    server.Http().Get("/generate_204",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Start();
    double now = 0.0;
    app::ProbedNetwork network(server.Url("/generate_204"), certs.ca_file.string(),
                               [&now] { return now; });
    EXPECT_EQ(network.WalledUrl(), server.Url("/"));
    std::vector<ReachabilityStatus> finished;
    const auto listener = network.Probe().ProbeFinished().Add(
        [&finished](ReachabilityStatus s) { finished.push_back(s); });

    // One probe as the runner plays it: sent in one frame's pump, settled, reported in the next.
    const auto probe_once = [&network, &finished] {
        network.Probe().ProbeNow();
        network.Probe().Pump();
        EXPECT_TRUE(network.Probe().ProbeInFlight());
        for (int slice = 0; slice < 400 && network.Probe().AwaitingAnswer(); ++slice)
            network.Probe().WaitForActivity(0.05);
        EXPECT_FALSE(network.Probe().AwaitingAnswer());
        EXPECT_TRUE(finished.empty());  // the answer waits for the next pump
        network.Probe().Pump();
        EXPECT_FALSE(network.Probe().ProbeInFlight());
        const std::vector<ReachabilityStatus> found = finished;
        finished.clear();
        return found;
    };

    const struct {
        ReachabilityStatus network;
        ReachabilityStatus found;
    } cases[] = {{ReachabilityStatus::Reachable, ReachabilityStatus::Reachable},
                 {ReachabilityStatus::NotReachable, ReachabilityStatus::NotReachable},
                 {ReachabilityStatus::WalledGarden, ReachabilityStatus::WalledGarden},
                 {ReachabilityStatus::Reachable, ReachabilityStatus::Reachable}};
    for (const auto& given : cases) {
        SCOPED_TRACE(platform::ToString(given.network));
        network.Set(given.network);
        EXPECT_EQ(probe_once(), std::vector<ReachabilityStatus>{given.found});
    }
    EXPECT_EQ(network.OfflineUrl(), network.OfflineUrl());  // one port held for the whole run
    EXPECT_THROW(network.Set(ReachabilityStatus::Pending), std::invalid_argument);
}

}  // namespace

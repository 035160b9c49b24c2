// The real connectivity probe against a local TLS server: only an empty 204 counts as
// connected; a log-in portal's page or redirect is a walled garden; no server is not reachable.
#include "platform/host/host_reachability.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/tls_test_server.h"

namespace {

using platform::ReachabilityStatus;

// Shares one certificate set and one running server among the tests of the suite. Each test builds
// its own probe, so no status carries over from one test to another.
class HostProbe : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs_ = new test_support::TestCertificates(test_support::TestCertificates::Make("probe"));
        // The certificates come first because the server is built from them. The routes are added
        // before Start(), so no request can arrive ahead of its handler.
        server_ = new test_support::TlsTestServer(*certs_);
        server_->Http().Get("/generate_204", [](const httplib::Request&, httplib::Response& res) {
            res.status = 204;
        });
        // Empty, but not "no content": a portal or proxy that answers every request alike.
        for (const auto& [path, status] :
             {std::pair{"/empty-200", 200}, std::pair{"/empty-202", 202}}) {
            // Captures status by value: the handler runs long after the loop variable is gone.
            server_->Http().Get(path, [status](const httplib::Request&, httplib::Response& res) {
                res.status = status;
            });
        }
        server_->Http().Get("/portal", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>Please log in</html>", "text/html");
        });
        // The target lies under the reserved .example domain, where a probe that followed it would
        // find no server. The walled garden expected later must therefore come from the redirect
        // reply itself.
        server_->Http().Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://portal.example/login");
        });
        server_->Start();
    }
    static void TearDownTestSuite() {
        // The reverse of the set-up order, so the server is gone before the certificates it was
        // made from.
        delete server_;
        delete certs_;
    }

    // Runs one probe to its end (real time, at most 15 s) and returns the statuses raised.
    static std::vector<ReachabilityStatus> ProbeOnce(platform::HostReachability& probe) {
        std::vector<ReachabilityStatus> finished;
        const int listener =
            probe.ProbeFinished().Add([&finished](ReachabilityStatus s) { finished.push_back(s); });
        probe.ProbeNow();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Keeps pumping until a status arrives. If the 15 s run out, the list comes back empty and
        // the comparison with a one-element list in the caller fails, so a hanging probe cannot
        // block the suite.
        while (finished.empty() && std::chrono::steady_clock::now() < deadline) {
            probe.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The listener writes to a local variable by reference, so it has to be removed before
        // this function returns; some tests go on using the probe.
        probe.ProbeFinished().Remove(listener);
        return finished;
    }

    // Returned as an unnamed value, which C++17 builds directly in the caller's variable. The CA
    // file lets the probe verify the test server's own certificate.
    static platform::HostReachability Probe(const std::string& url) {
        return platform::HostReachability({.probe_url = url, .ca_file = certs_->ca_file.string()});
    }

    static test_support::TestCertificates* certs_;
    static test_support::TlsTestServer* server_;
};

test_support::TestCertificates* HostProbe::certs_ = nullptr;
test_support::TlsTestServer* HostProbe::server_ = nullptr;

TEST_F(HostProbe, AnEmptyNoContentReplyIsConnected) {
    auto probe = Probe(server_->Url("/generate_204"));
    int changes = 0;
    // StatusChanged is counted apart from ProbeFinished: the step from Pending to Reachable counts
    // once, and a second probe with the same result finishes without adding to it.
    probe.StatusChanged().Add([&changes](ReachabilityStatus) { ++changes; });
    EXPECT_EQ(probe.Status(), ReachabilityStatus::Pending);
    EXPECT_EQ(ProbeOnce(probe), std::vector<ReachabilityStatus>{ReachabilityStatus::Reachable});
    EXPECT_EQ(changes, 1);
    ProbeOnce(probe);
    EXPECT_EQ(changes, 1);  // same status again: no change notification
}

TEST_F(HostProbe, APortalPageOrRedirectIsAWalledGarden) {
    // "/missing" has no handler and gets a 404, which shows that a server did answer, so it counts
    // as a walled garden and not as unreachable.
    for (const char* path : {"/portal", "/redirect", "/missing", "/empty-200", "/empty-202"}) {
        SCOPED_TRACE(path);
        auto probe = Probe(server_->Url(path));
        EXPECT_EQ(ProbeOnce(probe),
                  std::vector<ReachabilityStatus>{ReachabilityStatus::WalledGarden});
    }
}

TEST_F(HostProbe, NoServerOrAnUntrustedOneIsNotReachable) {
    auto closed = Probe("https://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) +
                        "/generate_204");
    EXPECT_EQ(ProbeOnce(closed), std::vector<ReachabilityStatus>{ReachabilityStatus::NotReachable});
    // This server is running and would answer 204, but with no CA file to check its certificate
    // against the probe must not accept the connection.
    platform::HostReachability untrusted(
        {.probe_url = server_->Url("/generate_204"), .ca_file = "/nonexistent-ca.pem"});
    EXPECT_EQ(ProbeOnce(untrusted),
              std::vector<ReachabilityStatus>{ReachabilityStatus::NotReachable});
}

TEST_F(HostProbe, PeriodicProbesFollowTheGivenClock) {
    // Declared before the probe because its clock reads this variable by reference.
    double now = 100.0;
    platform::HostReachability probe({.probe_url = server_->Url("/generate_204"),
                                      .ca_file = certs_->ca_file.string(),
                                      .clock = [&now] { return now; }});
    probe.Configure({.interval_seconds = 10.0, .timeout_seconds = 10.0, .log_output = false});
    probe.StartPeriodicProbing();
    // Probing started at 100 with an interval of 10, so the first periodic probe is due at 110:
    // nothing is in flight at 109.9, and the pump at exactly 110.0 sends it.
    now = 109.9;
    probe.Pump();
    EXPECT_FALSE(probe.ProbeInFlight());
    now = 110.0;
    probe.Pump();
    EXPECT_TRUE(probe.ProbeInFlight());
}

}  // namespace

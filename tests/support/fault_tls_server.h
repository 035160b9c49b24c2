#pragma once
// A TLS server on 127.0.0.1 that answers every request with one scripted fault, written byte by
// byte on the socket (what cpp-httplib would never send): a reset in the middle of the body, a
// stall, a slow drip, a Content-Length that lies, a body cut short, an endless body, bodies
// that are no JSON or no bundle, redirects to plain http and in a loop. Tests of the web
// client and the app's readers replay each fault against each kind of request.
//
//   test_support::FaultTlsServer server(certificates, test_support::Fault::SlowDrip);
//   server.Start();   HostWeb web(...);   web.Get(server.Url("/any"));
//
// Not for: well-behaved replies (use TlsTestServer). Stops and closes every connection when
// destroyed.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/tls_test_server.h"

namespace test_support {

enum class Fault {
    ResetMidBody,    // half the announced body, then a TCP reset
    Stall,           // the headers, then nothing
    SlowDrip,        // one body byte every 100 ms, never done
    ShortLength,     // fewer bytes than the Content-Length, then a clean close
    LongLength,      // more bytes than the Content-Length
    Truncated,       // a chunked body that stops before its last chunk
    Huge,            // a chunked body that never ends, as fast as it goes
    InvalidJson,     // 200 with '{"active": 1,'
    DeepJson,        // 200 with 100,000 nested arrays
    HtmlWith200,     // 200 with a maintenance page
    RedirectToHttp,  // 302 to http:// on the same port
    RedirectLoop,    // 302 to its own absolute https loopback URL
};

// The fault's name for test output ("ResetMidBody", ...).
std::string_view FaultName(Fault fault);

class FaultTlsServer {
  public:
    FaultTlsServer(const TestCertificates& certificates, Fault fault);
    ~FaultTlsServer();
    FaultTlsServer(const FaultTlsServer&) = delete;
    FaultTlsServer& operator=(const FaultTlsServer&) = delete;

    void Start();
    std::string Url(std::string_view path) const;
    int Requests() const { return requests_; }

  private:
    void AcceptLoop();
    void Serve(int socket);
    std::string Head(int status, const std::string& extra_headers) const;

    struct Tls;
    Tls* tls_ = nullptr;
    Fault fault_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> sockets_;
};

}  // namespace test_support

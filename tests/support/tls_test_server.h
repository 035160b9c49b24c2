#pragma once
// A real HTTPS server on 127.0.0.1 for tests of anything that talks to the network: makes
// its own CA and server certificate (valid for 127.0.0.1 and localhost) in a temporary
// folder, serves the routes a test adds through Http(), and stops when destroyed.
//
//   test_support::TestCertificates certs = test_support::TestCertificates::Make("main");
//   test_support::TlsTestServer server(certs);
//   server.Http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//       res.set_content("hi", "text/plain");
//   });
//   server.Start();
//   HostWeb web({.ca_file = certs.ca_file.string()});  web.Get(server.Url("/hello"));
//
// Not for: production serving (see server/). Routes must be added before Start().

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace test_support {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct TestCertificates {
    std::shared_ptr<TempDir> dir;
    std::filesystem::path ca_file;    // PEM certificate of the CA that signed the server's
    std::filesystem::path cert_file;  // PEM server certificate
    std::filesystem::path key_file;   // PEM server private key

    // A new CA (in a folder named after `label`) and a server certificate it signed for
    // 127.0.0.1 and localhost (the content server's own authority code).
    static TestCertificates Make(std::string_view label);
};

class TlsTestServer {
  public:
    explicit TlsTestServer(const TestCertificates& certificates);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    httplib::Server& Http() { return *server_; }
    // Binds a free loopback port and serves on a thread of its own until destruction.
    void Start();
    int Port() const { return port_; }
    // "https://127.0.0.1:<port>" + path
    std::string Url(std::string_view path) const;

  private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// A loopback port that nothing listens on (bound, then released).
int ClosedLoopbackPort();

// A TCP connection to 127.0.0.1:`port` from the loopback address `source` ("127.0.0.3"), as
// a second host would open it; -1 when it cannot connect. The caller closes it.
int ConnectFrom(const char* source, int port);

}  // namespace test_support

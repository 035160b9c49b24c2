/*
 * Gives network tests their loopback endpoints: an HTTPS server with its own certificate, plus raw
 * socket helpers for a refused port and a chosen source address. The certificate record shares
 * ownership of the temporary folder, so the PEM files exist as long as some copy of the record
 * does. The server loads those files in its constructor, learns its port in Start, and only then
 * can give a usable URL. Its destructor stops it and joins the serving thread.
 */
#include "tests/support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "server/net/certificate_authority.h"
#include "server/net/serving_limits.h"

namespace test_support {
namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-test-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing, since an
    // exception leaving a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestCertificates TestCertificates::Make(std::string_view label) {
    TestCertificates made;
    made.dir = std::make_shared<TempDir>();
    // A fresh folder, so a fresh authority: certificates made under another label are not
    // trusted by this one's CA file.
    const server::CertificateFiles files =
        server::CertificateAuthority::Ensure(made.dir->Path() / std::string(label));
    made.ca_file = files.ca_certificate;
    made.cert_file = files.server_certificate;
    made.key_file = files.server_key;
    return made;
}

TlsTestServer::TlsTestServer(const TestCertificates& certificates)
    : server_(std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                                   certificates.key_file.c_str())) {
    Check(server_->is_valid(), "TLS server set-up");
    server::ApplyServingLimits(*server_);
}

TlsTestServer::~TlsTestServer() {
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void TlsTestServer::Start() {
    // Binding on the calling thread sets port_ before the serving thread exists, so Url can be
    // used as soon as Start returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    Check(port_ > 0, "binding a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls up to 500 times at 2 ms, about one second, and stops waiting as soon as the server
    // runs.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string TlsTestServer::Url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    Check(fd >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads the choice back in network
    // byte order.
    address.sin_port = 0;
    Check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0, "bind");
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace test_support

namespace test_support {

int ConnectFrom(const char* source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    // Binding before connect fixes the address the server sees as its peer; the port stays 0, so
    // the kernel picks one.
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace test_support

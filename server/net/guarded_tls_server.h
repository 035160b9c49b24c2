#pragma once
// The HTTPS server every host of ours runs on: cpp-httplib's routing and replies, with the
// connection handling done here so that slow, idle or hostile clients cannot take the server
// from well-behaved ones. Per connection:
//   - a client address holds at most kMaxConnectionsPerAddress connections at once; one more
//     is closed at once, before its handshake;
//   - the TLS handshake must end within kHandshakeSeconds;
//   - a request's head and body must arrive within kRequestSeconds of its first byte (a
//     client sending a byte every few seconds is cut off, whatever the per-read time-outs);
//   - a kept-alive connection waits at most the keep-alive time-out for its next request and
//     serves at most the keep-alive count (server/net/serving_limits.h sets both, and a worker
//     pool large enough that the few connections each address may hold never fill it).
//
//   server::GuardedTlsServer http(certificate_file, key_file);
//   http.Get("/x", handler);  http.bind_to_any_port("127.0.0.1");  http.listen_after_bind();
//
// Not for: plain HTTP (httplib::Server serves that as it is).

#include <httplib.h>
#include <openssl/ssl.h>

#include <map>
#include <mutex>
#include <string>

namespace server {

class TlsStreamBase;

class GuardedTlsServer : public httplib::Server {
  public:
    static constexpr int kMaxConnectionsPerAddress = 32;
    static constexpr double kHandshakeSeconds = 5;
    static constexpr double kRequestSeconds = 10;
    static constexpr double kWriteStallSeconds = 10;

    GuardedTlsServer(const char* certificate_file, const char* key_file);
    ~GuardedTlsServer() override;

    bool is_valid() const override { return context_ != nullptr; }
    // Connections open now from `address` (for tests and the bench).
    int ConnectionsFrom(const std::string& address);

  private:
    bool process_and_close_socket(socket_t sock) override;
    bool WaitForNextRequest(const TlsStreamBase& stream);
    bool TakeSlot(const std::string& address);
    void GiveSlot(const std::string& address);

    SSL_CTX* context_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, int> open_by_address_;
};

}  // namespace server

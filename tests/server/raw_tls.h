#pragma once
// A TLS connection that writes bytes exactly as given and reads whatever comes back until the
// server closes: for requests no HTTP library would send.
//
//   RawTls tls("127.0.0.1", port);
//   tls.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
//   std::string replies = tls.ReadUntilClosed(3.0);

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/tls_test_server.h"

namespace server_test {

class RawTls {
  public:
    RawTls(const char* source, int port)
        : context_(SSL_CTX_new(TLS_client_method())), fd_(test_support::ConnectFrom(source, port)) {
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        connected_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
    }
    ~RawTls() {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        if (fd_ >= 0)
            close(fd_);
    }
    RawTls(const RawTls&) = delete;
    RawTls& operator=(const RawTls&) = delete;

    bool Connected() const { return connected_; }
    bool Send(std::string_view bytes) {
        return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    // Everything the server sends until it closes, or until `seconds` pass (then `timed_out`).
    std::string ReadUntilClosed(double seconds, bool* timed_out = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        std::string out;
        char buffer[4096];
        if (timed_out)
            *timed_out = false;
        for (;;) {
            if (SSL_pending(ssl_) == 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                pollfd entry{fd_, POLLIN, 0};
                if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) {
                    if (timed_out)
                        *timed_out = true;
                    return out;
                }
            }
            const int got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got <= 0)
                return out;
            out.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // What the server sends until `marker` has come, it closes, or `seconds` pass.
    std::string ReadUntil(std::string_view marker, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        std::string out;
        char buffer[4096];
        while (out.find(marker) == std::string::npos) {
            if (SSL_pending(ssl_) == 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                pollfd entry{fd_, POLLIN, 0};
                if (left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0)
                    break;
            }
            const int got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

    // The bytes of the next one TLS record the server sends ("" when none comes in `seconds`).
    std::string ReadRecord(double seconds) {
        pollfd entry{fd_, POLLIN, 0};
        if (SSL_pending(ssl_) == 0 && poll(&entry, 1, static_cast<int>(seconds * 1000)) <= 0)
            return "";
        char buffer[16 * 1024];
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
    }

  private:
    SSL_CTX* context_;
    int fd_;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

// How many replies `bytes` holds.
inline int RepliesIn(std::string_view bytes) {
    int count = 0;
    for (auto at = bytes.find("HTTP/1.1 "); at != std::string_view::npos;
         at = bytes.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

}  // namespace server_test

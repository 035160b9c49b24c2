#include "server/net/guarded_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until `deadline`, at least 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::string PeerAddress(int socket, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "";
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    return text;
}

// One TLS connection as httplib reads and writes it, every read bounded by the deadline of
// the request under way and every write by kWriteStallSeconds.
}  // namespace

class TlsStreamBase : public httplib::Stream {
  public:
    virtual bool WaitForRequest(Clock::time_point deadline) const = 0;
};

namespace {

class TlsStream final : public TlsStreamBase {
  public:
    TlsStream(SSL* ssl, int socket, std::string address, int port)
        : ssl_(ssl), socket_(socket), address_(std::move(address)), port_(port) {}

    void SetReadDeadline(Clock::time_point deadline) { read_deadline_ = deadline; }
    // Whether a byte of a next request arrives before `deadline`.
    bool WaitForRequest(Clock::time_point deadline) const override {
        return SSL_pending(ssl_) > 0 || WaitFor(socket_, POLLIN, deadline);
    }

    bool is_readable() const override {
        return SSL_pending(ssl_) > 0 || WaitFor(socket_, POLLIN, read_deadline_);
    }
    bool is_writable() const override {
        return WaitFor(socket_, POLLOUT, After(GuardedTlsServer::kWriteStallSeconds));
    }
    ssize_t read(char* data, size_t size) override {
        for (;;) {
            const int got = SSL_read(ssl_, data, static_cast<int>(size));
            if (got > 0)
                return got;
            const int error = SSL_get_error(ssl_, got);
            if (error == SSL_ERROR_WANT_READ && WaitFor(socket_, POLLIN, read_deadline_))
                continue;
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(socket_, POLLOUT, read_deadline_))
                continue;
            return -1;
        }
    }
    ssize_t write(const char* data, size_t size) override {
        for (;;) {
            const int put = SSL_write(ssl_, data, static_cast<int>(size));
            if (put > 0)
                return put;
            const int error = SSL_get_error(ssl_, put);
            const auto deadline = After(GuardedTlsServer::kWriteStallSeconds);
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(socket_, POLLOUT, deadline))
                continue;
            if (error == SSL_ERROR_WANT_READ && WaitFor(socket_, POLLIN, deadline))
                continue;
            return -1;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = address_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        char text[INET6_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }
    socket_t socket() const override { return socket_; }

  private:
    SSL* ssl_;
    int socket_;
    std::string address_;
    int port_;
    Clock::time_point read_deadline_ = Clock::now();
};

bool Handshake(SSL* ssl, int socket) {
    const auto deadline = After(GuardedTlsServer::kHandshakeSeconds);
    for (;;) {
        const int done = SSL_accept(ssl);
        if (done == 1)
            return true;
        const int error = SSL_get_error(ssl, done);
        if (error == SSL_ERROR_WANT_READ && WaitFor(socket, POLLIN, deadline))
            continue;
        if (error == SSL_ERROR_WANT_WRITE && WaitFor(socket, POLLOUT, deadline))
            continue;
        return false;
    }
}

}  // namespace

GuardedTlsServer::GuardedTlsServer(const char* certificate_file, const char* key_file) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (context_ && (SSL_CTX_use_certificate_chain_file(context_, certificate_file) != 1 ||
                     SSL_CTX_use_PrivateKey_file(context_, key_file, SSL_FILETYPE_PEM) != 1 ||
                     SSL_CTX_check_private_key(context_) != 1)) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (context_) {
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        SSL_CTX_set_mode(context_,
                         SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
}

GuardedTlsServer::~GuardedTlsServer() {
    SSL_CTX_free(context_);
}

int GuardedTlsServer::ConnectionsFrom(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = open_by_address_.find(address);
    return found == open_by_address_.end() ? 0 : found->second;
}

bool GuardedTlsServer::TakeSlot(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& open = open_by_address_[address];
    if (open >= kMaxConnectionsPerAddress)
        return false;
    ++open;
    return true;
}

void GuardedTlsServer::GiveSlot(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (--open_by_address_[address] <= 0)
        open_by_address_.erase(address);
}

bool GuardedTlsServer::WaitForNextRequest(const TlsStreamBase& stream) {
    const auto deadline = After(static_cast<double>(keep_alive_timeout_sec_));
    // In slices, so a stopping server lets its kept-alive connections go at once.
    while (is_running() && Clock::now() < deadline) {
        if (stream.WaitForRequest(std::min(deadline, After(0.1))))
            return true;
    }
    return false;
}

bool GuardedTlsServer::process_and_close_socket(socket_t sock) {
    int port = 0;
    const std::string address = PeerAddress(sock, port);
    if (!TakeSlot(address)) {
        close(sock);
        return false;
    }
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL* ssl = SSL_new(context_);
    bool served = false;
    if (ssl && SSL_set_fd(ssl, sock) == 1 && Handshake(ssl, sock)) {
        TlsStream stream(ssl, sock, address, port);
        for (std::size_t count = 0; count < keep_alive_max_count_ && is_running(); ++count) {
            if (!WaitForNextRequest(stream))
                break;
            stream.SetReadDeadline(After(kRequestSeconds));
            bool connection_closed = false;
            const bool last = count + 1 == keep_alive_max_count_;
            served = process_request(stream, last, connection_closed, [](httplib::Request&) {});
            if (!served || connection_closed)
                break;
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(sock);
    GiveSlot(address);
    return served;
}

}  // namespace server

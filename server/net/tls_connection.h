#pragma once
// One client connection of the guarded front door (server/net/guarded_tls_server.h) and the
// stream the HTTP library reads and writes it through: the bytes the event thread already read
// come first, then reads bounded by the request's deadline; writes are bounded by
// kWriteStallSeconds. The stream notes the status of the reply it writes, so the front door can
// close the connection after a refusal. Not for use outside the front door.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "server/net/guarded_tls_server.h"

namespace server {

namespace front_door {

using Clock = std::chrono::steady_clock;

inline Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until `deadline`, at least 0.
inline int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

inline bool WaitFor(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

inline std::string AddressText(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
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

inline std::string PeerAddress(int socket, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "";
    return AddressText(address, port);
}

inline constexpr std::string_view kEndOfHead = "\r\n\r\n";

}  // namespace front_door

struct GuardedTlsServer::Connection {
    enum class Stage {
        Handshake,  // TLS not yet agreed
        Waiting,    // kept alive, no byte of the next request yet
        Head,       // part of a request head has arrived
        Draining,   // closing after a refusal: what the client still sends is read and dropped
    };

    int fd = -1;
    SSL* ssl = nullptr;
    std::string address;
    int port = 0;
    Stage stage = Stage::Handshake;
    bool registered = false;  // with the event thread's epoll
    front_door::Clock::time_point deadline;
    front_door::Clock::time_point head_started;
    std::string received;  // bytes read and not yet handed to the request parser
    std::size_t served = 0;
    std::size_t drained = 0;

    bool HasWholeHead() const { return received.find(front_door::kEndOfHead) != std::string::npos; }
};

namespace front_door {

class TlsStream final : public httplib::Stream {
  public:
    TlsStream(GuardedTlsServer::Connection& connection, Clock::time_point read_deadline)
        : connection_(connection), read_deadline_(read_deadline) {}

    int ReplyStatus() const { return status_; }
    void NextRequest(Clock::time_point read_deadline) {
        read_deadline_ = read_deadline;
        status_ = 0;
    }
    std::size_t Unread() const { return connection_.received.size() - taken_; }
    // Drops what the parser took from the buffer.
    void Compact() {
        connection_.received.erase(0, taken_);
        taken_ = 0;
    }

    bool is_readable() const override {
        return Unread() > 0 || SSL_pending(connection_.ssl) > 0 ||
               WaitFor(connection_.fd, POLLIN, read_deadline_);
    }
    bool is_writable() const override {
        return WaitFor(connection_.fd, POLLOUT, After(GuardedTlsServer::kWriteStallSeconds));
    }
    ssize_t read(char* data, size_t size) override {
        if (Unread() > 0) {
            const std::size_t count = std::min(size, Unread());
            std::memcpy(data, connection_.received.data() + taken_, count);
            taken_ += count;
            return static_cast<ssize_t>(count);
        }
        for (;;) {
            const int got = SSL_read(connection_.ssl, data, static_cast<int>(size));
            if (got > 0)
                return got;
            const int error = SSL_get_error(connection_.ssl, got);
            if (error == SSL_ERROR_WANT_READ && WaitFor(connection_.fd, POLLIN, read_deadline_))
                continue;
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(connection_.fd, POLLOUT, read_deadline_))
                continue;
            return -1;
        }
    }
    // A reply's head is held back until its body's first bytes come, so that a small reply
    // leaves in one TLS record and one segment (the head alone only when the body is large,
    // absent, or streamed without a length: a stream's head goes out at once).
    ssize_t write(const char* data, size_t size) override {
        const std::string_view bytes(data, size);
        if (status_ == 0 && size >= 12 && bytes.substr(0, 7) == "HTTP/1.") {
            status_ = (data[9] - '0') * 100 + (data[10] - '0') * 10 + (data[11] - '0');
            if (held_.empty() && bytes.ends_with(kEndOfHead) && HasLength(bytes)) {
                held_.assign(bytes);
                return static_cast<ssize_t>(size);
            }
        }
        if (!held_.empty()) {
            if (size <= kCoalesceBytes) {
                held_.append(bytes);
                const bool sent = WriteAll(held_);
                held_.clear();
                return sent ? static_cast<ssize_t>(size) : -1;
            }
            if (!Flush()) {
                return -1;
            }
        }
        return WriteAll(bytes) ? static_cast<ssize_t>(size) : -1;
    }
    // Sends a head still held back (a reply without a body). False when the client is gone.
    bool Flush() {
        if (held_.empty()) {
            return true;
        }
        const bool sent = WriteAll(held_);
        held_.clear();
        return sent;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.address;
        port = connection_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        getsockname(connection_.fd, reinterpret_cast<sockaddr*>(&address), &length);
        ip = AddressText(address, port);
    }
    socket_t socket() const override { return connection_.fd; }

  private:
    static constexpr std::size_t kCoalesceBytes = 16 * 1024;

    static bool HasLength(std::string_view head) {
        for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
             at = head.find("\r\n", at + 2)) {
            constexpr std::string_view kLength = "content-length:";
            const std::string_view line = head.substr(at + 2, kLength.size());
            if (line.size() == kLength.size() &&
                std::equal(line.begin(), line.end(), kLength.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                })) {
                return true;
            }
        }
        return false;
    }

    bool WriteAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const int put =
                SSL_write(connection_.ssl, bytes.data(), static_cast<int>(bytes.size()));
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
                continue;
            }
            const int error = SSL_get_error(connection_.ssl, put);
            const auto deadline = After(GuardedTlsServer::kWriteStallSeconds);
            if (error == SSL_ERROR_WANT_WRITE && WaitFor(connection_.fd, POLLOUT, deadline))
                continue;
            if (error == SSL_ERROR_WANT_READ && WaitFor(connection_.fd, POLLIN, deadline))
                continue;
            return false;
        }
        return true;
    }

    GuardedTlsServer::Connection& connection_;
    std::string held_;
    Clock::time_point read_deadline_;
    std::size_t taken_ = 0;
    int status_ = 0;
};

}  // namespace front_door

}  // namespace server

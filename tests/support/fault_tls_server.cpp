/*
 * Serves HTTPS on the loopback address and answers every request with the one fault chosen at
 * construction. Start() takes a free port and runs an accept thread, which gives each connection a
 * thread of its own; that thread does the handshake, reads the request head, sends the faulty
 * reply and closes. sockets_, guarded by mutex_, lists the open connections so that the destructor
 * can shut them down and wake blocked threads. stopping_ ends the waits and the endless replies.
 */
#include "tests/support/fault_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace test_support {

struct FaultTlsServer::Tls {
    SSL_CTX* context = nullptr;
};

// The switch has no default, so a compiler can warn when a new fault is left out; a value outside
// the enumeration gives "?".
std::string_view FaultName(Fault fault) {
    switch (fault) {
        case Fault::ResetMidBody:
            return "ResetMidBody";
        case Fault::Stall:
            return "Stall";
        case Fault::SlowDrip:
            return "SlowDrip";
        case Fault::ShortLength:
            return "ShortLength";
        case Fault::LongLength:
            return "LongLength";
        case Fault::Truncated:
            return "Truncated";
        case Fault::Huge:
            return "Huge";
        case Fault::InvalidJson:
            return "InvalidJson";
        case Fault::DeepJson:
            return "DeepJson";
        case Fault::HtmlWith200:
            return "HtmlWith200";
        case Fault::RedirectToHttp:
            return "RedirectToHttp";
        case Fault::RedirectLoop:
            return "RedirectLoop";
    }
    return "?";
}

FaultTlsServer::FaultTlsServer(const TestCertificates& certificates, Fault fault)
    : tls_(new Tls), fault_(fault) {
    // A client that gives up closes its end: the next write must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    tls_->context = SSL_CTX_new(TLS_server_method());
    // Both loaders return 1 on success, and the chain stops at the first failure, so a key is not
    // loaded without its certificate.
    if (!tls_->context ||
        SSL_CTX_use_certificate_chain_file(tls_->context, certificates.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->context, certificates.key_file.c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("fault server: cannot load its certificate");
    }
}

// The order matters. The flag is set first, then the listener is shut down to wake the blocked
// accept, and the acceptor is joined so that no connection can be added while the lists are
// walked.
FaultTlsServer::~FaultTlsServer() {
    stopping_ = true;
    if (listener_ >= 0)
        shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable())
        acceptor_.join();
    {
        // The lock is held only for this loop. Each connection thread takes the same mutex to
        // remove its socket, so joining them under it would deadlock.
        std::lock_guard lock(mutex_);
        for (int socket : sockets_)
            shutdown(socket, SHUT_RDWR);
    }
    for (auto& connection : connections_)
        connection.join();
    if (listener_ >= 0)
        close(listener_);
    // Freed only after every connection thread has ended, since each creates its SSL object from
    // this context.
    SSL_CTX_free(tls_->context);
    delete tls_;
}

// The zeroed address has port 0, which lets the system pick a free one; getsockname then reads
// back which. port_ is set before the thread starts, because replies with a redirect use it.
void FaultTlsServer::Start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("fault server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

std::string FaultTlsServer::Url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void FaultTlsServer::AcceptLoop() {
    while (!stopping_) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The socket is listed before its thread starts, so the thread cannot try to remove an
        // entry that is not there yet.
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

// Each extra header must bring its own line end, because the next one is joined on directly. Any
// status but 200 gets the reason "Found", which suits the 302 of the redirects.
std::string FaultTlsServer::Head(int status, const std::string& extra_headers) const {
    const char* reason = status == 200 ? "OK" : "Found";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra_headers +
           "Connection: close\r\n\r\n";
}

namespace {

// Empty text counts as sent without calling SSL_write, whose behaviour for zero bytes is not
// defined. False means the client has gone or the connection failed, which ends the endless
// replies.
bool SendAll(SSL* ssl, const std::string& bytes) {
    return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

// Reads the request head (up to the blank line) and, for a POST, its Content-Length body.
bool ReadRequest(SSL* ssl) {
    std::string request;
    char buffer[4096];
    // The blank line can be split between two reads, so the search covers everything received so
    // far and not just the latest piece.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// One piece of a chunked body: the size in hex, the data, a line end. 1000 bytes start with "3e8".
std::string Chunk(const std::string& data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

}  // namespace

// Runs on the connection's own thread. A failed handshake or an incomplete request skips the reply
// and is not counted, but still goes through the cleanup at the end.
void FaultTlsServer::Serve(int socket) {
    SSL* ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, socket);
    const bool ready = SSL_accept(ssl) == 1 && ReadRequest(ssl);
    if (ready) {
        ++requests_;
        const std::string body(1000, 'x');
        // Sleeps in steps of 10 ms and looks at the flag each time, so even the hour of Stall does
        // not hold up the destructor.
        const auto wait_stop = [this](std::chrono::milliseconds span) {
            const auto until = std::chrono::steady_clock::now() + span;
            while (!stopping_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        switch (fault_) {
            case Fault::ResetMidBody: {
                SendAll(ssl, Head(200, "Content-Length: 1000\r\n") + body.substr(0, 500));
                // Lingering switched on with a time of 0 makes the close at the end of this
                // function send a reset instead of an orderly end, after 500 of the 1000 promised
                // bytes.
                linger reset{1, 0};
                setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                break;
            }
            case Fault::Stall:
                SendAll(ssl, Head(200, "Content-Length: 1000\r\n"));
                wait_stop(std::chrono::hours(1));
                break;
            case Fault::SlowDrip:
                SendAll(ssl, Head(200, "Content-Length: 100000\r\n"));
                // One byte every 100 ms: the promised 100000 would take 10000 seconds. The
                // connection never falls silent, so a client that limits only the time between
                // reads would keep waiting.
                while (!stopping_ && SendAll(ssl, "x"))
                    wait_stop(std::chrono::milliseconds(100));
                break;
            case Fault::ShortLength:
                // 600 of 1000 bytes, then a proper TLS close: only the length tells the client
                // that something is missing.
                SendAll(ssl, Head(200, "Content-Length: 1000\r\n") + body.substr(0, 600));
                SSL_shutdown(ssl);
                break;
            case Fault::LongLength:
                // Promises 10 bytes and sends 1000, so 990 follow the end of the declared body.
                SendAll(ssl, Head(200, "Content-Length: 10\r\n") + body);
                SSL_shutdown(ssl);
                break;
            case Fault::Truncated:
                // One complete chunk and a proper close, but without the zero-sized chunk that
                // ends such a body.
                SendAll(ssl, Head(200, "Transfer-Encoding: chunked\r\n") + Chunk(body));
                SSL_shutdown(ssl);
                break;
            case Fault::Huge: {
                SendAll(ssl, Head(200, "Transfer-Encoding: chunked\r\n"));
                const std::string block = Chunk(std::string(64 * 1024, 'h'));
                // Sends 64 KiB chunks until the client leaves or the server stops. No length is
                // announced, so a client has to count for itself to set a limit.
                while (!stopping_ && SendAll(ssl, block)) {
                }
                break;
            }
            case Fault::InvalidJson:
            case Fault::DeepJson:
            case Fault::HtmlWith200: {
                // In these three cases the length is right and only the content is bad. The deep
                // one is well-formed JSON, 100000 arrays inside each other in 200000 bytes, which
                // strains parsers that recurse.
                const std::string content =
                    fault_ == Fault::InvalidJson ? std::string(R"({"active": 1,)")
                    : fault_ == Fault::DeepJson
                        ? std::string(100000, '[') + std::string(100000, ']')
                        : std::string("<html><body>Down for maintenance</body></html>");
                SendAll(ssl,
                        Head(200, "Content-Length: " + std::to_string(content.size()) + "\r\n") +
                            content);
                SSL_shutdown(ssl);
                break;
            }
            case Fault::RedirectToHttp:
            case Fault::RedirectLoop: {
                // The path asked for is not looked at, so following the redirect to /loop brings
                // the same answer again. The other target leaves HTTPS for plain HTTP.
                const std::string target = fault_ == Fault::RedirectToHttp
                                               ? "http://127.0.0.1:" + std::to_string(port_) + "/x"
                                               : Url("/loop");
                SendAll(ssl, Head(302, "Location: " + target + "\r\nContent-Length: 0\r\n"));
                SSL_shutdown(ssl);
                break;
            }
        }
    }
    SSL_free(ssl);
    {
        // Taken off the list before it is closed: the system may reuse a closed number at once,
        // and the destructor would then shut down a stranger's socket.
        std::lock_guard lock(mutex_);
        std::erase(sockets_, socket);
    }
    close(socket);
}

}  // namespace test_support

#pragma once
// The HTTPS server every host of ours runs on: cpp-httplib's routing and replies, with the
// connection handling done here so that slow, idle or hostile clients cannot take the server
// from well-behaved ones.
//
// One event thread (epoll) owns every connection that is not being answered: it finishes TLS
// handshakes and reads request heads without blocking, and hands a connection to a worker only
// once a whole request head has arrived. A worker answers that request (reading its body, if
// any, under the request's deadline), then gives the kept-alive connection back. An idle or
// dripping socket therefore costs a few kilobytes, never a worker (a worker waits up to
// kLingerSeconds for a kept-alive client's next request, and only while no other connection
// waits for one). Per connection:
//   - a client address holds at most kMaxConnectionsPerAddress connections at once (sized for
//     a school behind one address); one more is closed at once, before its handshake;
//   - the TLS handshake must end within kHandshakeSeconds;
//   - a request's head and body must arrive within kRequestSeconds of its first byte;
//   - a kept-alive connection waits at most the keep-alive time-out for its next request and
//     serves at most the keep-alive count (server/net/serving_limits.h sets both);
//   - the connection closes after any reply of 400 or above other than 404, and after a head
//     that frames a body ambiguously (Transfer-Encoding, several Content-Lengths, a body on a
//     GET or HEAD), so no byte a client sent after a refused request is read as a request.
// After a burst of work the event thread hands freed memory back to the system once the
// server has been quiet for kTrimAfterQuiet.
//
//   server::GuardedTlsServer http(certificate_file, key_file);
//   http.Get("/x", handler);  http.bind_to_any_port("127.0.0.1");  http.listen_after_bind();
//
// Not for: plain HTTP (httplib::Server serves that as it is).

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/net/serving_limits.h"

namespace server {

class GuardedTlsServer : public httplib::Server {
  public:
    static constexpr int kMaxConnectionsPerAddress = 512;
    static constexpr int kMaxConnections = 8192;
    static constexpr double kHandshakeSeconds = 5;
    static constexpr double kRequestSeconds = 10;
    static constexpr double kWriteStallSeconds = 10;
    static constexpr double kTrimAfterQuiet = 2;
    static constexpr int kAcceptBacklog = 1024;
    // How long a worker that answered a request waits for the next one on the same connection
    // before giving the connection back (only while no other connection waits for a worker).
    static constexpr double kLingerSeconds = 0.02;
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    // After a refusal, what the client still sends is read for up to 2 s and this many bytes
    // (so the reply reaches it before the connection closes), then the connection closes.
    static constexpr std::size_t kMaxDrainBytes = 256 * 1024;

    // `workers` answer requests (a push stream holds one while it is open).
    GuardedTlsServer(const char* certificate_file, const char* key_file,
                     int workers = ServingLimits::kRequestWorkers);
    ~GuardedTlsServer() override;

    bool is_valid() const override { return context_ != nullptr; }
    // Connections open now from `address` (for tests and the bench).
    int ConnectionsFrom(const std::string& address);

    struct Connection;

  private:
    bool process_and_close_socket(socket_t sock) override;
    void RunEvents();
    void RunWorker();
    enum class Held { Yes, No };
    // On the event thread: moves `connection` on as far as it can without blocking; No when
    // it was closed or handed to a worker.
    Held Advance(Connection& connection);
    // After an SSL call on the event thread returned `ssl_result`: waits for the socket when
    // it wants more, else closes the connection.
    Held WaitOrClose(Connection& connection, int ssl_result);
    void Arm(Connection& connection, unsigned events);
    void Close(Connection* connection);
    void HandToWorker(Connection* connection);
    void GiveBack(Connection* connection);
    // On a worker: answers the requests of `connection` that have arrived; false = close it.
    bool Answer(Connection& connection);
    enum class NextHead { Ready, NotYet, Gone };
    NextHead AwaitNextHead(Connection& connection);
    bool TakeSlot(const std::string& address);
    void GiveSlot(const std::string& address);
    void Wake();
    // When the library stops listening: closes every connection, returning once all are.
    void StopServing();

    SSL_CTX* context_ = nullptr;
    int epoll_ = -1;
    int wake_ = -1;  // eventfd: a connection came back or arrived
    std::atomic<bool> closing_{false};
    std::atomic<bool> stopping_{false};  // stop() was called: close everything
    std::atomic<bool> busy_{false};      // a request was answered since the last trim

    std::mutex slots_mutex_;
    std::map<std::string, int> open_by_address_;
    int open_ = 0;

    std::mutex incoming_mutex_;  // connections for the event thread
    std::vector<Connection*> incoming_;

    std::mutex work_mutex_;  // connections with a whole request head, for the workers
    std::condition_variable work_ready_;
    std::deque<Connection*> work_;
    std::atomic<int> waiting_work_{0};

    std::thread events_;
    std::vector<std::thread> workers_;
};

}  // namespace server

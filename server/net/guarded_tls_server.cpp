/*
 * Moves each connection between one epoll thread and a pool of workers as a bare pointer with one
 * holder at a time: incoming_, the event thread's held set, work_, or the worker answering it. The
 * listening thread puts a new socket into incoming_; the event thread advances it until a request
 * head is whole and queues it in work_; a worker answers, then closes it or returns it through
 * incoming_. Only the current holder may touch or Close a connection, which is why it carries no
 * lock. The eventfd wakes the event thread after incoming_ grows or a stop flag is set.
 */
#include "server/net/guarded_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "server/net/request_framing.h"
#include "server/net/tls_connection.h"

namespace server {

namespace {

using front_door::After;
using front_door::Clock;
using front_door::PeerAddress;
using front_door::TlsStream;
using front_door::WaitFor;

// A reply after which the connection must not read another request: the client and we may
// disagree on where its request ended.
bool ClosesTheConnection(int status) {
    // 200, 304 and 404 keep the connection; 400, 413 and 500 end it.
    return status >= 400 && status != 404;
}

}  // namespace

GuardedTlsServer::GuardedTlsServer(const char* certificate_file, const char* key_file,
                                   int workers) {
    context_ = SSL_CTX_new(TLS_server_method());
    // A certificate or key that does not load, or a pair that does not match, leaves context_ null
    // for is_valid() to report; only a failing event loop throws.
    if (context_ && (SSL_CTX_use_certificate_chain_file(context_, certificate_file) != 1 ||
                     SSL_CTX_use_PrivateKey_file(context_, key_file, SSL_FILETYPE_PEM) != 1 ||
                     SSL_CTX_check_private_key(context_) != 1)) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (context_) {
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        // A write may finish in part and be retried from another address, and OpenSSL drops its
        // buffers while a connection is idle, which keeps waiting clients small.
        SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE |
                                       SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                       SSL_MODE_RELEASE_BUFFERS);
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) {
        throw std::runtime_error(std::string("cannot make the server's event loop: ") +
                                 std::strerror(errno));
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    // A null pointer marks the eventfd; RunEvents takes any other value for a Connection.
    wake.data.ptr = nullptr;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake);
    // Accepted sockets go straight to the event thread (handing one over never blocks), and
    // the library's end of listening waits until every connection has closed.
    class HandOver final : public httplib::TaskQueue {
      public:
        explicit HandOver(GuardedTlsServer& server) : server_(server) {}
        void enqueue(std::function<void()> hand_over) override { hand_over(); }
        void shutdown() override { server_.StopServing(); }

      private:
        GuardedTlsServer& server_;
    };
    new_task_queue = [this] { return new HandOver(*this); };
    // Threads start last because they use epoll_ and wake_ at once.
    events_ = std::thread([this] { RunEvents(); });
    for (int i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { RunWorker(); });
    }
}

GuardedTlsServer::~GuardedTlsServer() {
    closing_ = true;
    Wake();
    work_ready_.notify_all();
    events_.join();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    // With both kinds of thread joined, the queues need no lock. They can still hold connections:
    // a head queued after the last worker left, or one given back after the event thread ended.
    // Close still uses epoll_, so the descriptors go after this.
    for (Connection* connection : work_) {
        Close(connection);
    }
    for (Connection* connection : incoming_) {
        Close(connection);
    }
    close(wake_);
    close(epoll_);
    SSL_CTX_free(context_);
}

int GuardedTlsServer::ConnectionsFrom(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    const auto found = open_by_address_.find(address);
    return found == open_by_address_.end() ? 0 : found->second;
}

bool GuardedTlsServer::TakeSlot(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    // Looking up an unknown address creates an entry of 0. A refusal has to remove it again, or
    // refused addresses would pile up in the map: with 8192 connections open, a newcomer finds
    // open at 0 and its entry is erased.
    int& open = open_by_address_[address];
    if (open >= kMaxConnectionsPerAddress || open_ >= kMaxConnections) {
        if (open == 0)
            open_by_address_.erase(address);
        return false;
    }
    ++open;
    ++open_;
    return true;
}

void GuardedTlsServer::GiveSlot(const std::string& address) {
    std::lock_guard lock(slots_mutex_);
    --open_;
    if (--open_by_address_[address] <= 0)
        open_by_address_.erase(address);
}

// Writes add up in the eventfd's counter, so several wakes may merge into one event. That loses
// nothing, since RunEvents takes the whole of incoming_ each time. A write fails for a full
// counter only when the descriptor is readable already.
void GuardedTlsServer::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void GuardedTlsServer::StopServing() {
    // The flag is set before the wake so that the woken thread sees it. Nothing clears it, so
    // sockets accepted later are refused.
    stopping_ = true;
    Wake();
    // The event thread closes what it holds; a worker closes its connection after the request
    // it is answering (push streams end once their hub closed).
    for (;;) {
        {
            std::lock_guard lock(slots_mutex_);
            if (open_ == 0) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// On success the socket stays open, despite the name: it now belongs to the Connection, and Close
// ends it.
bool GuardedTlsServer::process_and_close_socket(socket_t sock) {
    int port = 0;
    std::string address = PeerAddress(sock, port);
    SSL* ssl = !stopping_ && !closing_ && TakeSlot(address) ? SSL_new(context_) : nullptr;
    if (!ssl) {
        close(sock);
        return false;
    }
    if (SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        close(sock);
        GiveSlot(address);
        return false;
    }
    // Must come before the hand-over: one blocking SSL call on the event thread would stall every
    // connection it holds.
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    fcntl(sock, F_SETFD, fcntl(sock, F_GETFD) | FD_CLOEXEC);  // a reader's, never a program's
    auto* connection = new Connection;
    connection->fd = sock;
    connection->ssl = ssl;
    connection->address = std::move(address);
    connection->port = port;
    connection->deadline = After(kHandshakeSeconds);
    {
        std::lock_guard lock(incoming_mutex_);
        // From here the event thread may close and delete the connection at any moment, so it is
        // not touched again.
        incoming_.push_back(connection);
    }
    Wake();
    return true;
}

// One-shot: after one event the socket stays silent until armed again, so a connection held by a
// worker cannot also surface on the event thread. Re-arming reports data that is already waiting,
// so none is missed in between.
void GuardedTlsServer::Arm(Connection& connection, unsigned events) {
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = &connection;
    if (!connection.registered) {
        connection.registered = true;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.fd, &event);
    } else {
        epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event);
    }
}

void GuardedTlsServer::Close(Connection* connection) {
    // No TLS goodbye in two stages: Answer sent it before Draining, and an unfinished handshake
    // has no session to end.
    if (connection->stage != Connection::Stage::Draining &&
        connection->stage != Connection::Stage::Handshake) {
        SSL_shutdown(connection->ssl);
    }
    SSL_free(connection->ssl);
    // Out of the event loop first: closing the socket alone leaves it there while any copy of
    // it lives on (in a program the server started), and its next event would find this
    // connection freed.
    if (connection->registered)
        epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd, nullptr);
    close(connection->fd);
    GiveSlot(connection->address);
    delete connection;
}

// Starts over at the connection's stage on every call. After Held::No the connection may be
// deleted or in a worker's hands, so the caller must not look at it again.
GuardedTlsServer::Held GuardedTlsServer::Advance(Connection& connection) {
    using Stage = Connection::Stage;
    if (stopping_) {
        Close(&connection);  // a stopped server answers nothing more
        return Held::No;
    }
    if (connection.stage == Stage::Handshake) {
        const int done = SSL_accept(connection.ssl);
        if (done != 1) {
            return WaitOrClose(connection, done);
        }
        // Goes on to read without waiting for an event: the first request may already sit inside
        // OpenSSL, where epoll cannot see it. The loop below reads until OpenSSL wants more for
        // the same reason.
        connection.stage = Stage::Waiting;
        connection.deadline = After(static_cast<double>(keep_alive_timeout_sec_));
    }
    if (connection.stage == Stage::Draining) {
        char sink[4096];
        for (;;) {
            // Raw bytes, not decrypted, since nothing will parse them. 64 full reads make exactly
            // 262144 bytes and still pass; one byte more fails the first test, skips the errno
            // test because got is positive, and closes.
            const ssize_t got = recv(connection.fd, sink, sizeof sink, 0);
            if (got > 0 && (connection.drained += static_cast<std::size_t>(got)) <= kMaxDrainBytes)
                continue;
            // (A client that keeps sending after the refusal is cut off.)
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                Arm(connection, EPOLLIN);
                return Held::Yes;
            }
            Close(&connection);
            return Held::No;
        }
    }
    char buffer[16 * 1024];
    for (;;) {
        // Tested before the size limit, so the limit hits only unfinished heads: 10000 bytes plus
        // a read of 16384 still go to a worker if the head is now whole.
        if (connection.HasWholeHead()) {
            HandToWorker(&connection);
            return Held::No;
        }
        if (connection.received.size() > kMaxHeadBytes) {
            Close(&connection);
            return Held::No;
        }
        const int got = SSL_read(connection.ssl, buffer, sizeof buffer);
        if (got > 0) {
            // Only the first bytes start the clock; later ones do not extend it, so a head begun
            // at 0 s and still dripping at 9 s is cut off at 10 s. Answer counts the body's time
            // from head_started too.
            if (connection.stage == Stage::Waiting) {
                connection.stage = Stage::Head;
                connection.head_started = Clock::now();
                connection.deadline = After(kRequestSeconds);
            }
            connection.received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        return WaitOrClose(connection, got);
    }
}

GuardedTlsServer::Held GuardedTlsServer::WaitOrClose(Connection& connection, int ssl_result) {
    const int error = SSL_get_error(connection.ssl, ssl_result);
    // Reading can want to write, and the reverse, because TLS sends messages of its own. The
    // deadline stays as it was, so waiting gains a client no time.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        Arm(connection, error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
        return Held::Yes;
    }
    Close(&connection);
    return Held::No;
}

void GuardedTlsServer::HandToWorker(Connection* connection) {
    {
        std::lock_guard lock(work_mutex_);
        work_.push_back(connection);
        // Changed under the lock together with the queue, but read without it in AwaitNextHead,
        // where a slightly old count only shifts the end of a linger.
        waiting_work_.fetch_add(1, std::memory_order_relaxed);
    }
    work_ready_.notify_one();
}

void GuardedTlsServer::GiveBack(Connection* connection) {
    {
        std::lock_guard lock(incoming_mutex_);
        // Goes through incoming_ rather than straight to epoll so that Advance first reads what
        // OpenSSL may already hold, and the deadline is watched again.
        incoming_.push_back(connection);
    }
    Wake();
}

void GuardedTlsServer::RunEvents() {
    // The connections this thread holds: all but those a worker is answering.
    std::unordered_set<Connection*> held;
    const auto advance = [&](Connection* connection) {
        if (Advance(*connection) == Held::Yes)
            held.insert(connection);
    };
    std::vector<epoll_event> ready(256);
    auto last_work = Clock::now();
    bool trimmed = true;
    socket_t widened = INVALID_SOCKET;
    while (!closing_) {
        // The library listens with a backlog of 5: a burst of connections would wait out SYN
        // retries (1 s, 3 s, ...) before it accepts them. Widened once the socket is bound.
        if (const socket_t listening = svr_sock_;
            listening != INVALID_SOCKET && listening != widened) {
            ::listen(listening, kAcceptBacklog);
            widened = listening;
        }
        // The 100 ms limit keeps deadlines checked on an idle server; one may be overrun by about
        // that much.
        const int count = epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), 100);
        for (int i = 0; i < count; ++i) {
            auto* connection =
                static_cast<Connection*>(ready[static_cast<std::size_t>(i)].data.ptr);
            if (connection) {
                // Out of the set before Advance, which may delete it; only Held::Yes puts it back.
                held.erase(connection);
                advance(connection);
                continue;
            }
            std::uint64_t ignored = 0;
            [[maybe_unused]] const auto got = ::read(wake_, &ignored, sizeof ignored);
        }
        std::vector<Connection*> arrived;
        {
            std::lock_guard lock(incoming_mutex_);
            // The eventfd was read before this swap, so a connection pushed after it raises a
            // fresh wake. Reading it afterwards could swallow that wake.
            arrived.swap(incoming_);
        }
        for (Connection* connection : arrived) {
            advance(connection);
        }
        const auto now = Clock::now();
        const bool stopped = stopping_;
        // Runs after all events of the batch: closing a connection earlier could leave its freed
        // pointer in ready.
        for (auto it = held.begin(); it != held.end();) {
            if (stopped || now >= (*it)->deadline) {
                Close(*it);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
        // Memory the workers freed goes back to the system once the server is quiet.
        if (busy_.exchange(false)) {
            last_work = now;
            trimmed = false;
        } else if (!trimmed && now - last_work > std::chrono::duration<double>(kTrimAfterQuiet)) {
            // Once per quiet spell: trimmed stays true until a worker takes up a request again.
            malloc_trim(0);
            trimmed = true;
        }
    }
    for (Connection* connection : held) {
        Close(connection);
    }
}

void GuardedTlsServer::RunWorker() {
    for (;;) {
        Connection* connection = nullptr;
        {
            std::unique_lock lock(work_mutex_);
            work_ready_.wait(lock, [&] { return closing_ || !work_.empty(); });
            // An empty queue here means closing_. While work remains, workers keep taking it even
            // then, and Answer closes each connection.
            if (work_.empty())
                return;
            connection = work_.front();
            work_.pop_front();
            waiting_work_.fetch_sub(1, std::memory_order_relaxed);
        }
        busy_ = true;
        // On false, Answer has already closed and deleted the connection.
        if (Answer(*connection)) {
            GiveBack(connection);
        }
    }
}

GuardedTlsServer::NextHead GuardedTlsServer::AwaitNextHead(Connection& connection) {
    // A client on a kept-alive connection usually sends its next request at once: waiting a
    // moment for it here saves two hand-overs between threads per request. Never while other
    // connections wait for a worker, and never longer than kLingerSeconds.
    const auto until = After(kLingerSeconds);
    char buffer[16 * 1024];
    // A request sent along with the previous one is already in received and returns Ready without
    // a read.
    while (!connection.HasWholeHead()) {
        if (connection.received.size() > kMaxHeadBytes) {
            return NextHead::Gone;
        }
        const int got = SSL_read(connection.ssl, buffer, sizeof buffer);
        if (got > 0) {
            connection.received.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        const int error = SSL_get_error(connection.ssl, got);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return NextHead::Gone;
        }
        if (waiting_work_.load(std::memory_order_relaxed) > 0 || Clock::now() >= until) {
            return NextHead::NotYet;
        }
        // Short slices let the worker notice within about 2 ms that another connection needs it;
        // the minimum keeps the last slice from passing the linger's end.
        const auto slice = std::min(until, After(0.002));
        WaitFor(connection.fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, slice);
    }
    return NextHead::Ready;
}

bool GuardedTlsServer::Answer(Connection& connection) {
    // Counted from the request's first bytes, not from now: a head that took 4 s, queueing
    // included, leaves 6 s.
    TlsStream stream(connection,
                     connection.head_started + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(kRequestSeconds)));
    for (;;) {
        if (stopping_ || closing_) {
            Close(&connection);
            return false;
        }
        bool parsed = false;
        bool ambiguous = false;
        bool connection_closed = false;
        // Counts the request about to be read: with a limit of 100, served is 99 here on the
        // hundredth, and the library is told to close after it.
        const bool last = connection.served + 1 >= keep_alive_max_count_;
        const bool answered =
            process_request(stream, last, connection_closed, [&](httplib::Request& request) {
                parsed = true;
                ambiguous = FramingRefusal(request).has_value();
            });
        const bool flushed = stream.Flush();
        ++connection.served;
        stream.Compact();
        // parsed stays false when the library gave up before a request was formed. Ambiguous
        // framing counts by itself, so even a 404 reply then ends the connection.
        const bool refused = !parsed || ambiguous || ClosesTheConnection(stream.ReplyStatus());
        if (refused && answered && flushed) {
            // The reply is out; what else the client sent is read and dropped, not parsed.
            SSL_shutdown(connection.ssl);
            ::shutdown(connection.fd, SHUT_WR);
            // Closing with unread input would make TCP send a reset, which can destroy the reply
            // before the client reads it. Returning true leaves the draining to the event thread
            // and frees this worker.
            connection.stage = Connection::Stage::Draining;
            connection.received.clear();
            connection.deadline = After(2);
            return true;
        }
        if (!answered || !flushed || refused || connection_closed || last || stopping_ ||
            closing_) {
            Close(&connection);
            return false;
        }
        // Serves as the next request's start if part of its head arrives during the linger; if
        // nothing does, Advance sets it anew at the first byte.
        connection.head_started = Clock::now();
        const NextHead next = AwaitNextHead(connection);
        if (next == NextHead::Gone) {
            Close(&connection);
            return false;
        }
        if (next == NextHead::NotYet) {
            // The stage has to match received: Advance starts the request clock only from Waiting,
            // and a head already begun has its deadline set here.
            connection.stage =
                connection.received.empty() ? Connection::Stage::Waiting : Connection::Stage::Head;
            connection.deadline = connection.received.empty()
                                      ? After(static_cast<double>(keep_alive_timeout_sec_))
                                      : After(kRequestSeconds);
            return true;
        }
        stream.NextRequest(After(kRequestSeconds));
    }
}

}  // namespace server

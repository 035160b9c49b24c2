#pragma once
// How every HTTP server of ours accepts and keeps connections, tuned so that 64 readers at
// once are served side by side without stalls:
// - TCP_NODELAY on every connection: small replies leave at once instead of waiting for the
//   client's delayed acknowledgement (about 40 ms per reply otherwise);
// - SO_REUSEADDR only, never SO_REUSEPORT: a restarted server can bind again at once, but a
//   port that another process listens on is refused, never silently shared;
// - for a plain server, a worker pool larger than the readers we size for, because a
//   kept-alive connection holds its worker until it closes; the guarded front door holds idle
//   connections on its event thread and answers on kRequestWorkers workers;
// - kept-alive connections serve many requests and close after a short idle time.
//
//   httplib::SSLServer http(cert, key);
//   server::ApplyServingLimits(http);
//   http.bind_to_port(address, port);
//
// Not for: deadlines against slow or hostile clients: GuardedTlsServer (server/
// guarded_tls_server.h) gives those to every HTTPS host.

#include <httplib.h>

#include <cstddef>
#include <ctime>

namespace server {

struct ServingLimits {
    static constexpr std::size_t kConcurrentReaders = 64;
    // Readers plus room for connections that linger in their idle time, and for the few
    // connections each hostile host may hold (GuardedTlsServer's cap per address).
    static constexpr std::size_t kWorkers = 256;
    // Requests answered at once behind the guarded front door (an open push stream holds one).
    static constexpr int kRequestWorkers = 64;
    static constexpr std::size_t kRequestsPerConnection = 10000;
    static constexpr std::time_t kIdleSeconds = 5;
};

void ApplyServingLimits(httplib::Server& http);

}  // namespace server

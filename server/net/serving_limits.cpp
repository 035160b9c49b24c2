#include "server/net/serving_limits.h"

#include "server/net/guarded_tls_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace server {

void ApplyServingLimits(httplib::Server& http) {
    http.set_tcp_nodelay(true);
    // Replaces the library's default options, which also turn SO_REUSEPORT on.
    http.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_max_count(ServingLimits::kRequestsPerConnection);
    http.set_keep_alive_timeout(ServingLimits::kIdleSeconds);
    // The guarded front door answers requests on workers of its own; a plain server holds a
    // pool worker per connection.
    if (dynamic_cast<GuardedTlsServer*>(&http) == nullptr) {
        http.new_task_queue = [] { return new httplib::ThreadPool(ServingLimits::kWorkers); };
    }
}

}  // namespace server

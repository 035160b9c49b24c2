// A normal reader's marker-info GET, each on a fresh connection from 127.0.0.1, while 1,000
// slow connections from 200 other loopback addresses (127.0.1.1 to 127.0.1.200, five each)
// hold the content server: per address two sockets that never start their handshake, one that
// sends a ClientHello's first byte and no more, and two that finish the handshake and then
// send a request head one byte every 2 s. The server closes what its deadlines allow; the
// hostile side opens them again at once. Reports the reader's latencies (p50, p99, max),
// failures, and how many hostile connections were open at the end. Goal: p99 <= 100 ms.
//   build/release/bench/bench_slow_clients

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/content_server.h"
#include "tests/support/tls_test_server.h"

namespace {

constexpr int kAddresses = 200;
constexpr std::string_view kHead =
    "GET //AppAPIV6.17/get-marker-info.php?marker_name=Robot&ud_id=slow&rebrand_id=Lumora "
    "HTTP/1.1\r\nHost: x\r\n\r\n";

// One hostile connection; `kind` 0-1 idle, 2 a stalled handshake, 3-4 a dripped head.
struct Slow {
    int kind = 0;
    std::string from;
    int fd = -1;
    SSL* ssl = nullptr;
    std::size_t sent = 0;

    void Drop() {
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            close(fd);
        ssl = nullptr;
        fd = -1;
        sent = 0;
    }
    bool ClosedByServer() const {
        char byte = 0;
        pollfd entry{fd, POLLIN, 0};
        return fd < 0 ||
               (poll(&entry, 1, 0) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0);
    }
    void Open(SSL_CTX* context, int port) {
        fd = test_support::ConnectFrom(from.c_str(), port);
        if (fd < 0)
            return;
        if (kind == 2) {
            send(fd, "\x16", 1, MSG_NOSIGNAL);
        } else if (kind >= 3) {
            ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) != 1)
                Drop();
        }
    }
    // The next byte of the head, every 2 s.
    void Drip() {
        if (ssl && sent < kHead.size() - 1 && SSL_write(ssl, kHead.data() + sent, 1) == 1) {
            ++sent;
        }
    }
};

void MarkerInfoUnderSlowClients(benchmark::State& state) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    test_support::TempDir data;
    const auto tenant = std::filesystem::path(LUMORA_SOURCE_DIR) / "demo/tenant";
    server::ContentServer content({.content_dir = tenant, .data_dir = data.Path()});
    content.Start();
    const int port = content.ContentPort();

    std::atomic<bool> stop{false};
    std::atomic<int> open_at_end{0};
    std::thread hostile([&] {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        std::vector<Slow> slow;
        for (int host = 1; host <= kAddresses; ++host) {
            for (int kind = 0; kind < 5; ++kind) {
                slow.push_back({.kind = kind, .from = "127.0.1." + std::to_string(host)});
            }
        }
        auto last_drip = std::chrono::steady_clock::now() - std::chrono::seconds(2);
        while (!stop) {
            const bool drip =
                std::chrono::steady_clock::now() - last_drip >= std::chrono::seconds(2);
            for (Slow& one : slow) {
                if (stop)
                    break;
                if (one.ClosedByServer()) {
                    one.Drop();
                    one.Open(context, port);
                } else if (drip) {
                    one.Drip();
                }
            }
            if (drip)
                last_drip = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int open = 0;
        for (Slow& one : slow) {
            open += one.fd >= 0 ? 1 : 0;
            one.Drop();
        }
        open_at_end = open;
        SSL_CTX_free(context);
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::vector<double> milliseconds;
    int failures = 0;
    for (auto _ : state) {
        httplib::SSLClient reader("127.0.0.1", port);
        reader.set_ca_cert_path(content.CaFile().c_str());
        reader.enable_server_certificate_verification(true);
        reader.set_connection_timeout(5);
        reader.set_read_timeout(5);
        const auto start = std::chrono::steady_clock::now();
        auto reply = reader.Get(
            "//AppAPIV6.17/"
            "get-marker-info.php?marker_name=Robot&ud_id=bench&rebrand_id=Lumora&t=0.5");
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!reply || reply->status != 200)
            ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    hostile.join();

    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double q) {
        return milliseconds[std::min(
            milliseconds.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(milliseconds.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = milliseconds.back();
    state.counters["failures"] = failures;
    state.counters["slow_open"] = open_at_end.load();
}

}  // namespace

BENCHMARK(MarkerInfoUnderSlowClients)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

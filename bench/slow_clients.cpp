// A normal reader's marker-info GET while the content server holds 500 idle connections and
// 16 connections that send their request one byte every 2 s, all from another loopback
// address. Reports the reader's latencies (p50, p99, max) over fresh connections; the goal is
// p99 <= 100 ms. The hostile clients come from 127.0.0.3, the reader from 127.0.0.1, as a
// reader and an attacker on two hosts would.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/content_server.h"
#include "tests/support/tls_test_server.h"

namespace {

void MarkerInfoUnderSlowClients(benchmark::State& state) {
    test_support::TempDir data;
    const auto tenant = std::filesystem::path(LUMORA_SOURCE_DIR) / "demo/tenant";
    server::ContentServer content({.content_dir = tenant, .data_dir = data.Path()});
    content.Start();
    const int port = content.ContentPort();

    // The hostile side: idle sockets (no handshake at all), reopened as the server drops them,
    // and drippers that send a ClientHello's worth of bytes one every 2 s.
    std::atomic<bool> stop{false};
    std::thread idle([&] {
        std::vector<int> sockets;
        while (!stop) {
            while (sockets.size() < 500) {
                const int fd = test_support::ConnectFrom("127.0.0.3", port);
                if (fd < 0)
                    break;
                sockets.push_back(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Drop the ones the server closed, so 500 stay open or pending.
            std::erase_if(sockets, [](int fd) {
                char byte;
                if (recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) {
                    close(fd);
                    return true;
                }
                return false;
            });
        }
        for (int fd : sockets)
            close(fd);
    });
    std::thread drip([&] {
        std::vector<int> sockets;
        for (int i = 0; i < 16; ++i)
            sockets.push_back(test_support::ConnectFrom("127.0.0.3", port));
        while (!stop) {
            for (int& fd : sockets) {
                if (fd < 0 || send(fd, "\x16", 1, MSG_NOSIGNAL) != 1) {
                    if (fd >= 0)
                        close(fd);
                    fd = test_support::ConnectFrom("127.0.0.3", port);
                }
            }
            for (int i = 0; i < 20 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (int fd : sockets)
            if (fd >= 0)
                close(fd);
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));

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
    }
    stop = true;
    idle.join();
    drip.join();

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
}

}  // namespace

BENCHMARK(MarkerInfoUnderSlowClients)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

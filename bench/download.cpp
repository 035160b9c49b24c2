// Throughput of a 100 MB download over loopback HTTPS: HostWeb::Download against libcurl's
// own blocking transfer (curl_easy_perform, writing to a file) fetching the same file from the
// same server in the same run, both in this process and timed the same way, so neither side
// pays a process start. Prints both in MB/s and their ratio (the client should keep up with
// plain libcurl: ratio close to 1).
//
//   build/release/bench/bench_download

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/host/host_web.h"
#include "tests/support/tls_test_server.h"

namespace {

// 104,857,600 bytes, a multiple of 8, so the fill in Fixture reaches the last byte.
constexpr std::size_t kFileBytes = 100u * 1024u * 1024u;

// Serves the file both benchmarks fetch. The server is built from `certs`, so `certs` must stay
// declared before it. The handlers capture `this`, so the fixture must not be moved or copied once
// constructed; Shared keeps it in one place.
struct Fixture {
    test_support::TestCertificates certs = test_support::TestCertificates::Make("bench");
    test_support::TlsTestServer server{certs};
    test_support::TempDir out;
    std::string content;

    Fixture() {
        content.resize(kFileBytes);
        std::mt19937_64 random(1);
        // Random words leave nothing for compression to shrink, so the transfer really carries the
        // full size.
        for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
            const auto word = random();
            std::memcpy(content.data() + i, &word, 8);
        }
        server.Http().Get("/big.bin", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(content.size(), "application/octet-stream",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // httplib calls the provider again with a higher offset
                                         // until the whole length is sent. Capping each write at 1
                                         // MiB makes that 100 calls for the file.
                                         const size_t chunk = std::min<size_t>(length, 1u << 20);
                                         return sink.write(content.data() + offset, chunk);
                                     });
        });
        server.Start();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The fastest iteration of each side, kept outside the benchmarks because main compares them after
// both have run.
double best_host = 0.0;
double best_curl = 0.0;
bool any_failed = false;

// Megabytes here are 1024 * 1024 bytes, so the result is 100 divided by the seconds: 0.25 s gives
// 400 MB/s.
double MegabytesPerSecond(std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(kFileBytes) / (1024.0 * 1024.0) / seconds;
}

// The client is constructed once, outside the timed span, and serves all iterations. A failed
// download leaves the loop before its time is recorded, so it cannot become the best figure.
void BM_HostWebDownload(benchmark::State& state) {
    Fixture& fixture = Shared();
    platform::HostWeb web({.ca_file = fixture.certs.ca_file.string()});
    const auto file = fixture.out.Path() / "host.bin";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::WebRequest request = web.Download(fixture.server.Url("/big.bin"), file);
        // The transfer is driven from this thread, and waiting between pumps keeps the loop from
        // spinning.
        while (!request.IsDone()) {
            web.WaitForActivity(1.0);
            web.Pump();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (request.Failed()) {
            state.SkipWithError(request.Error().c_str());
            any_failed = true;
            break;
        }
        best_host = std::max(best_host, MegabytesPerSecond(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}

// libcurl expects the number of bytes taken, while fwrite returns whole items, hence the
// multiplication. A short write, as on a full disk, returns less than was offered, and libcurl
// then ends the transfer with an error.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void BM_LibcurlEasy(benchmark::State& state) {
    Fixture& fixture = Shared();
    const std::string ca = fixture.certs.ca_file.string();
    const std::string file = (fixture.out.Path() / "curl.bin").string();
    const std::string url = fixture.server.Url("/big.bin");
    for (auto _ : state) {
        // The clock covers opening the file and creating the handle as well as the transfer.
        const auto start = std::chrono::steady_clock::now();
        std::FILE* out = std::fopen(file.c_str(), "wb");
        CURL* curl = curl_easy_init();
        if (out == nullptr || curl == nullptr) {
            // Either of the two may have succeeded alone, so each is released only if it exists.
            if (out != nullptr)
                std::fclose(out);
            if (curl != nullptr)
                curl_easy_cleanup(curl);
            state.SkipWithError("libcurl or the output file could not be opened");
            any_failed = true;
            break;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // The server's certificate comes from the fixture's own authority, which the system's
        // store does not know, so verification needs this file.
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // Closing flushes what stdio still buffers, so it comes before the clock is read.
        std::fclose(out);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (result != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(result));
            any_failed = true;
            break;
        }
        best_curl = std::max(best_curl, MegabytesPerSecond(elapsed));
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}

// Manual time makes the library report the spans passed to SetIterationTime, not its own measure
// of the loop body.
BENCHMARK(BM_LibcurlEasy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostWebDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own, in place of BENCHMARK_MAIN, because the ratio can only be printed after both
// benchmarks are done.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A side that failed (a full disk, say) prints no ratio.
    if (!any_failed && best_host > 0 && best_curl > 0) {
        // A ratio above 1 means HostWeb was faster: 440 against 400 MB/s prints 1.100. If a filter
        // leaves one side out, its best stays 0 and this line is not reached.
        std::printf(
            "best of 5, 100 MB over loopback HTTPS: HostWeb %.1f MB/s, libcurl easy %.1f MB/s, "
            "ratio %.3f\n",
            best_host, best_curl, best_host / best_curl);
    }
    return 0;
}

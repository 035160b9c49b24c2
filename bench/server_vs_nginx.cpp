// lumora-content-server side by side with nginx, both serving one content folder over TLS 1.3
// on loopback with the same certificate, both writing an access log, in one run:
//   - requests/s and p99 latency for a marker-info GET (ours runs the script and keeps its scan
//     record; nginx serves the marker's JSON file as it lies) and for an asset-bundle download,
//     at concurrency 1, 16, 64 from one client address, each client on a kept-alive
//     connection; failed requests (a refused or dropped connection, a status other than 200)
//     are counted beside the figures, never in them;
//   - MB/s for one 100 MB video;
//   - memory, taken the same way for both: the proportional set size (shared pages split
//     between the processes sharing them) of the server's processes, sampled every 10 ms,
//     peak during the request loads and during 8 concurrent downloads of that video; and ours
//     at rest before the loads and `idle` seconds after them (memory given back).
// Goals for ours: marker info >= 0.5x nginx at every concurrency with p99 <= 5 ms at 16 and
// <= 20 ms at 64; bundle requests/s >= 0.5x nginx; video MB/s >= 0.8x nginx; memory back to
// <= 1.5x its size at rest within 30 s. Run the release build:
//   build/release/bench/bench_server_vs_nginx [seconds per measurement, default 3]
//       [idle seconds, default 30] [server program, default this build's]
//       [records: "sqlite" (default, the data folder's file) or "postgres" (a PostgreSQL
//       server of the benchmark's own, tests/support/postgres_server.h)]
// nginx comes from Debian (scripts/setup); without it only our figures are printed.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>
#include <sys/socket.h>

#include "tests/support/postgres_server.h"
#include "tests/support/tls_test_server.h"

// Starts both servers as child processes on loopback ports, loads them one after the other with
// the same client code and prints the figures side by side. Our server goes first because its data
// directory supplies the certificate and key that nginx is configured with, and the CA file that
// the clients verify against. Small requests are timed by threads that each hold one connection,
// while video downloads are timed alone and then run eight at once as memory is sampled from
// /proc. A server's pid ties the steps together: it is what gets sampled and stopped, and -1 marks
// a server that is not running.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// DownloadVideo checks the received byte count against this, and WriteVideo writes in blocks of 1
// MiB, so it has to stay a whole number of MiB.
constexpr std::size_t kVideoBytes = 100u * 1024u * 1024u;
const char* const kNginx = "/usr/sbin/nginx";

// The marker path differs between the servers because ours answers a query while nginx serves a
// plain file. A pid of -1 means not running.
struct Server {
    std::string name;
    int port = 0;
    pid_t pid = -1;
    std::string marker_path;
};

// Starts a program with its standard output sent to the file out and its errors to the same name
// plus ".err". Returns the child's pid, or -1 if it could not be started. args is taken by value
// because argv needs writable pointers into strings that last until the spawn call. The first
// argument must be a path, since posix_spawn does not search PATH.
pid_t Spawn(std::vector<std::string> args, const fs::path& out) {
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    // The argument array has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (out.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
        // After a failed spawn the content of pid is unspecified, so the -1 is set again.
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Asks the server to end and waits until it has, which also reaps the child. The test for a
// positive pid is essential: kill with -1 would signal every process the user is allowed to
// signal.
void Stop(const Server& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        int status = 0;
        waitpid(server.pid, &status, 0);
    }
}

// Each call makes a separate client, hence a separate connection. The certificate is verified
// against ca, which works for nginx too because it presents our server's certificate.
std::unique_ptr<httplib::SSLClient> Client(int port, const fs::path& ca) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    client->set_ca_cert_path(ca.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_read_timeout(60, 0);
    return client;
}

// Tries up to 200 times with 50 ms between tries, so about 10 s if connections are refused at
// once. A reply with any status counts as serving; only a failed exchange leads to another try.
bool WaitUntilServing(int port, const fs::path& ca) {
    for (int i = 0; i < 200; ++i) {
        if (auto result = Client(port, ca)->Get("/thumbnails/robot.png"); result) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct Load {
    double requests_per_second = 0;
    double p99_ms = 0;
    std::size_t failures = 0;
    double peak_mb = 0;
};

// Proportional set size in kilobytes of a process and its children (nginx's workers): each
// shared page counts once over all the processes that share it, so both servers are measured
// alike whatever their process model.
long ProportionalKb(pid_t root);

// Samples ProportionalKb of `pid` every 10 ms while it lives; Peak() is the largest.
class MemorySampler {
  public:
    explicit MemorySampler(pid_t pid)
        : thread_([this, pid] {
              while (!done_) {
                  peak_ = std::max(peak_.load(), ProportionalKb(pid));
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~MemorySampler() { Stop(); }
    double PeakMb() {
        Stop();
        return static_cast<double>(peak_) / 1024.0;
    }

  private:
    void Stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::atomic<bool> done_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

// The protocol a fresh connection to `port` agrees on ("TLSv1.3").
std::string NegotiatedProtocol(int port) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    const int fd = test_support::ConnectFrom("127.0.0.1", port);
    std::string version = "none";
    if (fd >= 0 && SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
        version = SSL_get_version(ssl);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    SSL_CTX_free(context);
    if (fd >= 0)
        close(fd);
    return version;
}

Load Measure(const Server& server, const std::string& path, int concurrency, double seconds,
             const fs::path& ca) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(concurrency));
    std::atomic<std::size_t> failures{0};
    std::vector<std::thread> clients;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(seconds + 0.2));  // after the warm-up
    const auto start = Clock::now() + std::chrono::milliseconds(200);
    for (int c = 0; c < concurrency; ++c) {
        clients.emplace_back([&, c] {
            auto client = Client(server.port, ca);
            client->Get(path.c_str());  // the TLS handshake is not what we measure
            std::this_thread::sleep_until(start);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            while (Clock::now() < deadline) {
                const auto t0 = Clock::now();
                const auto result = client->Get(path.c_str());
                if (!result || result->status != 200) {
                    ++failures;
                    continue;
                }
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    MemorySampler memory(server.pid);
    for (auto& thread : clients) {
        thread.join();
    }
    std::vector<double> all;
    for (const auto& mine : latencies) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    Load load;
    load.peak_mb = memory.PeakMb();
    load.failures = failures;
    load.requests_per_second = static_cast<double>(all.size()) / seconds;
    load.p99_ms = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return load;
}

long FieldKb(const fs::path& file, const std::string& field) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return 0;
}

long ProportionalKb(pid_t root) {
    long total = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        if (std::stol(name) == root || FieldKb(entry.path() / "status", "PPid:") == root) {
            total += FieldKb(entry.path() / "smaps_rollup", "Pss:");
        }
    }
    return total;
}

// Resident kilobytes of our one process, as an operator's tools show it.
long ResidentKb(pid_t pid) {
    return FieldKb(fs::path("/proc") / std::to_string(pid) / "status", "VmRSS:");
}

struct Downloads {
    double best_mb_per_second = 0;
    double peak_rss_mb = 0;
    std::size_t failures = 0;
};

// Fetches the whole video over a new connection. The receiver counts the bytes and drops them, so
// eight parallel downloads do not hold eight videos in memory. A short body counts as a failure
// even with status 200.
bool DownloadVideo(int port, const fs::path& ca) {
    std::size_t received = 0;
    auto result = Client(port, ca)->Get("/Video/big.mp4", [&](const char*, size_t length) {
        received += length;
        return true;
    });
    return result && result->status == 200 && received == kVideoBytes;
}

Downloads MeasureVideo(const Server& server, const fs::path& ca) {
    Downloads out;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        if (!DownloadVideo(server.port, ca)) {
            ++out.failures;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        out.best_mb_per_second = std::max(out.best_mb_per_second, 100.0 / seconds);
    }
    MemorySampler memory(server.pid);
    std::vector<std::thread> readers;
    std::atomic<std::size_t> failed{0};
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            if (!DownloadVideo(server.port, ca)) {
                ++failed;
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    out.failures += failed;
    out.peak_rss_mb = memory.PeakMb();
    return out;
}

void WriteVideo(const fs::path& file) {
    // 131,072 words of 8 bytes make 1 MiB, so 100 rounds write the file exactly.
    std::vector<std::uint64_t> block(1 << 17);
    // A fixed seed makes the file the same in each run.
    std::mt19937_64 random(7);
    std::ofstream out(file, std::ios::binary);
    for (std::size_t written = 0; written < kVideoBytes; written += block.size() * 8) {
        for (auto& word : block) {
            word = random();
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

std::string NginxConfig(const fs::path& dir, const fs::path& content, const fs::path& data,
                        int port) {
    std::ostringstream config;
    config << "daemon off;\nworker_processes auto;\npid " << (dir / "nginx.pid").string()
           << ";\nerror_log " << (dir / "nginx-error.log").string()
           << ";\nevents { worker_connections 4096; }\nhttp {\n"
           << "  access_log " << (dir / "nginx-access.log").string() << ";\n"
           << "  client_body_temp_path " << (dir / "t1").string() << ";\n"
           << "  proxy_temp_path " << (dir / "t2").string() << ";\n"
           << "  fastcgi_temp_path " << (dir / "t3").string() << ";\n"
           << "  uwsgi_temp_path " << (dir / "t4").string() << ";\n"
           << "  scgi_temp_path " << (dir / "t5").string() << ";\n"
           << "  types { application/json json; video/mp4 mp4; image/png png; }\n"
           << "  default_type application/octet-stream;\n"
           << "  sendfile on; tcp_nodelay on; keepalive_requests 10000;\n"
           << "  ssl_protocols TLSv1.3;\n"
           << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
           << "    ssl_certificate " << (data / "server.pem").string() << ";\n"
           << "    ssl_certificate_key " << (data / "server-key.pem").string() << ";\n"
           << "    root " << content.string() << ";\n  }\n}\n";
    return config.str();
}

void Row(const char* what, const Load& ours, const Load* nginx) {
    std::printf("%-32s %9.0f %7.2f %7zu %7.1f", what, ours.requests_per_second, ours.p99_ms,
                ours.failures, ours.peak_mb);
    if (nginx) {
        std::printf(" %9.0f %7.2f %7zu %7.1f %6.2fx", nginx->requests_per_second, nginx->p99_ms,
                    nginx->failures, nginx->peak_mb,
                    ours.requests_per_second / std::max(1.0, nginx->requests_per_second));
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A connection a server closes (ours holds at most 512 per client address) is a counted
    // failure of that client, not the end of the benchmark.
    ::signal(SIGPIPE, SIG_IGN);
    const double seconds = argc > 1 ? std::stod(argv[1]) : 3.0;
    const double idle_seconds = argc > 2 ? std::stod(argv[2]) : 30.0;
    const std::string program =
        argc > 3 && std::string(argv[3]) != "-"
            ? std::string(argv[3])
            : (fs::path(LUMORA_BINARY_DIR) / "lumora-content-server").string();
    const bool on_postgres = argc > 4 && std::string(argv[4]) == "postgres";
    std::unique_ptr<test_support::PostgresServer> postgres;
    std::vector<std::string> records_option;
    if (on_postgres) {
        postgres = test_support::PostgresServer::Start();
        if (!postgres) {
            std::fprintf(stderr, "%s\n", test_support::PostgresServer::WhyMissing().c_str());
            return 1;
        }
        records_option = {"--database", postgres->CreateDatabase("records")};
    }
    test_support::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);  // nginx's workers run as nobody when we are root
    const fs::path content = dir.Path() / "tenant";
    fs::copy(fs::path(LUMORA_SOURCE_DIR) / "demo/tenant", content, fs::copy_options::recursive);
    WriteVideo(content / "Video/big.mp4");
    const fs::path data = dir.Path() / "data";

    Server ours{"lumora-content-server", test_support::ClosedLoopbackPort(), -1,
                "//AppAPIV6.17/get-marker-info.php?marker_name=robot_3d&ud_id=bench&rebrand_id="
                "Lumora&lat=0&long=0&t=0.5"};
    std::vector<std::string> ours_command = {program,
                                             "--content",
                                             content.string(),
                                             "--data",
                                             data.string(),
                                             "--port",
                                             std::to_string(ours.port),
                                             "--access-log",
                                             (dir.Path() / "ours-access.log").string()};
    ours_command.insert(ours_command.end(), records_option.begin(), records_option.end());
    ours.pid = Spawn(ours_command, dir.Path() / "ours.out");
    const fs::path ca = data / "ca.pem";
    for (int i = 0; i < 200 && !fs::exists(ca); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ours.pid < 0 || !WaitUntilServing(ours.port, ca)) {
        std::fprintf(stderr, "lumora-content-server did not start\n");
        Stop(ours);
        return 1;
    }

    Server nginx{"nginx", test_support::ClosedLoopbackPort(), -1, "/markers/robot_3d.json"};
    const bool have_nginx = fs::exists(kNginx);
    if (have_nginx) {
        for (const char* temp : {"t1", "t2", "t3", "t4", "t5"}) {
            fs::create_directories(dir.Path() / temp);
        }
        std::ofstream(dir.Path() / "nginx.conf")
            << NginxConfig(dir.Path(), content, data, nginx.port);
        nginx.pid = Spawn(
            {kNginx, "-p", dir.Path().string(), "-e", (dir.Path() / "nginx-error.log").string(),
             "-c", (dir.Path() / "nginx.conf").string()},
            dir.Path() / "nginx.out");
        if (nginx.pid < 0 || !WaitUntilServing(nginx.port, ca)) {
            std::fprintf(stderr, "nginx did not start (see %s)\n",
                         (dir.Path() / "nginx-error.log").c_str());
            Stop(nginx);
            nginx.pid = -1;
        }
    } else {
        std::printf("nginx not installed (%s): our figures only\n", kNginx);
    }
    const bool compare = nginx.pid > 0;

    std::printf(
        "%.1f s per measurement, kept-alive connections on loopback; ours %s (records on %s), "
        "nginx %s\n",
        seconds, NegotiatedProtocol(ours.port).c_str(), on_postgres ? "PostgreSQL" : "SQLite",
        compare ? NegotiatedProtocol(nginx.port).c_str() : "-");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double rest_mb = static_cast<double>(ResidentKb(ours.pid)) / 1024.0;
    std::printf("%-32s %9s %7s %7s %7s %9s %7s %7s %7s %7s\n", "", "ours rq/s", "p99 ms", "failed",
                "PSS MB", "nginx", "p99 ms", "failed", "PSS MB", "ratio");
    for (const int concurrency : {1, 16, 64}) {
        const std::string label = "marker info, concurrency " + std::to_string(concurrency);
        const Load mine = Measure(ours, ours.marker_path, concurrency, seconds, ca);
        const Load theirs =
            compare ? Measure(nginx, nginx.marker_path, concurrency, seconds, ca) : Load{};
        Row(label.c_str(), mine, compare ? &theirs : nullptr);
    }
    for (const int concurrency : {1, 16, 64}) {
        const std::string label = "bundle (11 KB), concurrency " + std::to_string(concurrency);
        const std::string path = "/assetbundle_android/2019/robot";
        const Load mine = Measure(ours, path, concurrency, seconds, ca);
        const Load theirs = compare ? Measure(nginx, path, concurrency, seconds, ca) : Load{};
        Row(label.c_str(), mine, compare ? &theirs : nullptr);
    }
    const double after_load_mb = static_cast<double>(ResidentKb(ours.pid)) / 1024.0;
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    const double after_idle_mb = static_cast<double>(ResidentKb(ours.pid)) / 1024.0;
    std::printf(
        "ours resident: %.1f MB at rest, %.1f MB after the loads, %.1f MB %.0f s later "
        "(%.2fx rest)\n",
        rest_mb, after_load_mb, after_idle_mb, idle_seconds, after_idle_mb / rest_mb);
    const Downloads mine = MeasureVideo(ours, ca);
    std::printf("100 MB video: ours %.0f MB/s", mine.best_mb_per_second);
    if (compare) {
        const Downloads theirs = MeasureVideo(nginx, ca);
        std::printf(", nginx %.0f MB/s, ratio %.2fx\n", theirs.best_mb_per_second,
                    mine.best_mb_per_second / theirs.best_mb_per_second);
        std::printf(
            "peak PSS, 8 concurrent 100 MB downloads: ours %.1f MB, nginx %.1f MB "
            "(master and workers)\n",
            mine.peak_rss_mb, theirs.peak_rss_mb);
    } else {
        std::printf("\npeak PSS, 8 concurrent 100 MB downloads: ours %.1f MB\n", mine.peak_rss_mb);
    }
    if (mine.failures) {
        std::printf("download failures: %zu\n", mine.failures);
    }
    Stop(ours);
    Stop(nginx);
    return 0;
}

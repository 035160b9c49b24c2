/*
 * Runs a throwaway PostgreSQL server for a test, from finding its programs to removing its folder.
 * Start returns null only when the programs are not found and throws when a later step fails, so a
 * caller can tell a missing package from a broken start. The PostgreSQL commands go through Run,
 * which steps down from root because PostgreSQL refuses to run as root. CreateDatabase needs the
 * server up, as it connects to the port Start settled on.
 */
#include "tests/support/postgres_server.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "server/store/database.h"
#include "tests/support/tls_test_server.h"

namespace test_support {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "lumora";
constexpr const char* kUnprivileged = "nobody";

// The folder with initdb, pg_ctl and postgres: PATH first, then Debian's versioned folders.
fs::path FindBinaries() {
    std::vector<fs::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');) {
            candidates.emplace_back(folder);
        }
    }
    std::error_code error;
    std::vector<fs::path> versions;
    // With the error argument a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        versions.push_back(entry.path() / "bin");
    }
    // Sorting through reverse iterators puts the highest path first, so 16 is tried before 15.
    std::sort(versions.rbegin(), versions.rend());
    candidates.insert(candidates.end(), versions.begin(), versions.end());
    for (const auto& folder : candidates) {
        if (fs::exists(folder / "initdb", error) && fs::exists(folder / "pg_ctl", error) &&
            fs::exists(folder / "postgres", error)) {
            // Follows links, so a PATH folder that only links to initdb yields the folder the real
            // program is in.
            return fs::canonical(folder / "initdb", error).parent_path();
        }
    }
    return {};
}

bool IsRoot() {
    return ::geteuid() == 0;
}

// Runs a command line as the unprivileged user when we are root; true when it exits 0.
bool Run(const std::string& command) {
    const std::string line =
        IsRoot() ? std::string("runuser -u ") + kUnprivileged + " -- " + command : command;
    // The shell splits the line at spaces, so the paths put into a command must hold none. Output
    // is dropped; the server's own messages go to the log file named in Start.
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
}

std::string FileText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string PostgresServer::WhyMissing() {
    return "PostgreSQL programs (initdb, pg_ctl, postgres) not found; scripts/setup installs "
           "the postgresql package";
}

std::unique_ptr<PostgresServer> PostgresServer::Start() {
    const fs::path bin = FindBinaries();
    if (bin.empty()) {
        return nullptr;
    }
    // mkdtemp writes the final name over the X's in this string, so the path is taken from it only
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "lumora-postgres-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a folder for PostgreSQL");
    }
    const fs::path dir = pattern;
    // mkdtemp makes a folder only its owner can enter. Under root the commands run as another
    // user, who must own it to create the data folder.
    if (IsRoot()) {
        const passwd* user = ::getpwnam(kUnprivileged);
        if (!user || ::chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0) {
            fs::remove_all(dir);
            throw std::runtime_error("cannot hand the PostgreSQL folder to user nobody");
        }
    }
    // From here on the object owns the folder: a throw below runs its destructor, which stops what
    // may be running and removes the files. The port stays 0 until the loop below picks one.
    std::unique_ptr<PostgresServer> server(new PostgresServer(bin, dir, 0));
    const fs::path data = dir / "data";
    if (!Run((bin / "initdb").string() + " -D " + data.string() + " -U " + kUser +
             " --auth=trust -E UTF8 --no-sync --no-instructions")) {
        throw std::runtime_error("initdb failed in " + dir.string());
    }
    {
        std::ofstream config(data / "postgresql.conf", std::ios::app);
        // The last three settings trade surviving a machine crash for speed, which costs nothing
        // here since the data goes with the test.
        config << "\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = ''\n"
                  "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    }
    // A free port can be taken by another test between our look and the server's bind: try
    // again on another (the last "port" line of the file wins).
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        server->port_ = ClosedLoopbackPort();
        std::ofstream(data / "postgresql.conf", std::ios::app)
            << "port = " << server->port_ << "\n";
        // -w makes pg_ctl wait, up to 30 seconds, until the server is ready, so success means it
        // can be connected to.
        started = Run((bin / "pg_ctl").string() + " -D " + data.string() + " -l " +
                      (dir / "server.log").string() + " -w -t 30 start");
    }
    if (!started) {
        // The log is read into the message before the unwinding deletes the folder it is in.
        throw std::runtime_error("PostgreSQL did not start: " + FileText(dir / "server.log"));
    }
    server->running_ = true;
    return server;
}

PostgresServer::PostgresServer(fs::path bin, fs::path dir, int port)
    : bin_(std::move(bin)), dir_(std::move(dir)), port_(port) {}

PostgresServer::~PostgresServer() {
    // The server has to stop before its folder is removed, or it could still be writing there.
    Kill();
    std::error_code error;
    fs::remove_all(dir_, error);
}

void PostgresServer::Kill() {
    std::error_code error;
    // The pid file covers a start that pg_ctl gave up on: running_ is still false then, though a
    // server process may be alive.
    if (running_ || fs::exists(dir_ / "data" / "postmaster.pid", error)) {
        // An immediate stop skips the shutdown checkpoint, so it leaves the data as a crash would.
        Run((bin_ / "pg_ctl").string() + " -D " + (dir_ / "data").string() +
            " -m immediate -w stop");
        running_ = false;
    }
}

std::string PostgresServer::CreateDatabase(const std::string& name) {
    const std::string root =
        "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/";
    // CREATE DATABASE has to be sent over a connection to an existing database, and initdb always
    // makes the one called postgres.
    auto admin = server::Database::Open(root + "postgres");
    // The name is the test's own word, never outside input.
    admin->Query("CREATE DATABASE " + name);
    return root + name;
}

}  // namespace test_support

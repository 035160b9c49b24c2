// lumora-content-server: serves a tenant's content folder over HTTPS on 127.0.0.1 (content
// server) and 127.0.0.2 (rebrand share and account service) until SIGINT or SIGTERM, and
// checks a content folder before an author publishes it. `--help` lists every option.
//
// While serving, standard output carries only the settings file for `lumora run` (so
// `lumora-content-server ... > app-settings.json` works); everything else goes to standard
// error and the two logs.

#include <CLI/CLI.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "server/check/content_check.h"
#include "server/content_server.h"
#include "server/password_hash.h"

namespace {

namespace fs = std::filesystem;

int HashPassword() {
    std::string password;
    std::getline(std::cin, password);
    if (password.empty()) {
        std::cerr << "no password on standard input\n";
        return 2;
    }
    const auto hash = server::MakePasswordHash(password);
    std::cout << nlohmann::json{{"salt", hash.salt_hex},
                                {"iterations", hash.iterations},
                                {"hash", hash.hash_hex}}
                     .dump()
              << "\n";
    return 0;
}

int CheckContent(const fs::path& folder) {
    const auto problems = server::CheckContentFolder(folder);
    for (const auto& problem : problems) {
        std::cout << problem.file << ": " << problem.reason << "\n";
    }
    if (!problems.empty()) {
        std::cout << problems.size() << (problems.size() == 1 ? " bad file" : " bad files")
                  << " in " << folder.string() << "\n";
        return 1;
    }
    std::cout << folder.string() << ": every file reads as the server and the app expect\n";
    return 0;
}

// Written beside its final name, then renamed over it: a reader never sees half a file.
void WriteSettingsFile(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, file);
}

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int Serve(server::ContentServer::Options options, const fs::path& settings_file) {
    // Block the signals before any thread starts, so only sigwait receives them.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    server::ContentServer content(options);
    try {
        content.Start();
        const std::string settings = content.AppSettings().dump(2) + "\n";
        if (!settings_file.empty()) {
            WriteSettingsFile(settings_file, settings);
        }
        std::cout << settings << std::flush;
    } catch (const std::exception& error) {
        std::cerr << "lumora-content-server: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "lumora-content-server: serving " << options.content_dir.string() << " on "
              << content.ContentServerUrl() << " and " << content.ShareHost() << "\n";
    if (!content.CaFile().empty()) {
        std::cerr << "  CA file " << content.CaFile().string()
                  << (content.CertificatesOrigin() == server::CertificateOrigin::Created
                          ? " (created)\n"
                          : " (reused)\n");
    }
    std::cerr << "  access log " << options.access_log.string() << ", error log "
              << options.error_log.string() << "\n";
    if (!settings_file.empty()) {
        std::cerr << "  app settings written to " << settings_file.string() << "\n";
    }
    int received = 0;
    sigwait(&signals, &received);
    std::cerr << "lumora-content-server: stopping on signal " << received << "\n";
    content.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "lumora-content-server: serves a tenant's content folder (content server, "
        "rebrand share and account service) over HTTPS, or checks the folder"};
    cli.set_version_flag("--version",
                         std::string("lumora-content-server ") + build_settings::kVersion);

    server::ContentServer::Options options;
    std::string content_dir;
    std::string data_dir;
    std::string access_log;
    std::string error_log;
    std::string settings_file;
    int port = 0;
    int share_port = 0;
    bool plain_http = false;
    bool check = false;
    bool hash_password = false;

    cli.add_option("--content", content_dir, "the tenant's content folder (read only)");
    cli.add_option("--data", data_dir,
                   "data folder: certificates, records.sqlite, logs (created when missing)");
    cli.add_option("--port", port, "port of both hosts (default: a free port each)")
        ->check(CLI::Range(1, 65535));
    cli.add_option("--share-port", share_port,
                   "port of the rebrand share and account host (default: --port)")
        ->check(CLI::Range(1, 65535));
    cli.add_option("--content-address", options.content_address,
                   "address of the content server host")
        ->capture_default_str();
    cli.add_option("--share-address", options.share_address,
                   "address of the rebrand share and account host")
        ->capture_default_str();
    cli.add_option("--public-content-url", options.public_content_url,
                   "behind a front proxy: the content server root readers reach "
                   "(https://.../), used in served JSON and the app's settings");
    cli.add_option("--public-share-host", options.public_share_host,
                   "behind a front proxy: the rebrand share and account host readers reach "
                   "(https://..., no trailing /)");
    cli.add_option("--database", options.database,
                   "where records and sessions live: postgresql://user@host/db (libpq URI) "
                   "or an SQLite file (default: DATA/records.sqlite)");
    cli.add_option("--access-log", access_log,
                   "access log file, '-' for standard error (default: DATA/access.log)");
    cli.add_option("--error-log", error_log,
                   "error log file, '-' for standard error (default: DATA/error.log)");
    cli.add_option("--write-settings", settings_file,
                   "also write the app's settings file (for lumora run --settings) here");
    cli.add_flag("--plain-http", plain_http, "serve plain HTTP instead of HTTPS (tests only)");
    cli.add_flag("--check", check,
                 "check every file of --content as the server and the app will read it, "
                 "name each bad file, exit 1 when any is bad");
    cli.add_flag("--hash-password", hash_password,
                 "read a password from standard input, print its accounts.json entry");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = cli.exit(error);
        return code == 0 ? 0 : 2;
    }

    if (hash_password) {
        return HashPassword();
    }
    if (content_dir.empty()) {
        std::cerr << "lumora-content-server: --content DIR is required (see --help)\n";
        return 2;
    }
    if (check) {
        return CheckContent(content_dir);
    }
    if (data_dir.empty()) {
        std::cerr << "lumora-content-server: --data DIR is required to serve (see --help)\n";
        return 2;
    }
    options.content_dir = content_dir;
    options.data_dir = data_dir;
    options.content_port = port;
    options.share_port = share_port != 0 ? share_port : port;
    options.scheme = plain_http ? server::Scheme::PlainHttp : server::Scheme::Https;
    options.access_log =
        access_log.empty() ? fs::path(data_dir) / "access.log" : fs::path(access_log);
    options.error_log = error_log.empty() ? fs::path(data_dir) / "error.log" : fs::path(error_log);
    return Serve(options, settings_file);
}

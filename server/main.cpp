// lumora-content-server: serves a tenant's content folder over HTTPS on 127.0.0.1 (content
// server) and 127.0.0.2 (rebrand share and account service) until SIGINT or SIGTERM, and
// checks a content folder before an author publishes it. `--help` lists every option.
//
// While serving, standard output carries only the settings file for `lumora run` (so
// `lumora-content-server ... > app-settings.json` works); everything else goes to standard
// error and the two logs.

#include <CLI/CLI.hpp>

#include <malloc.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "server/accounts/password_hash.h"
#include "server/check/content_check.h"
#include "server/content/kept_ports.h"
#include "server/content/serving_certificate.h"
#include "server/content_server.h"
#include "server/dashboard/author_book.h"
#include "server/push/push_command.h"

namespace {

namespace fs = std::filesystem;

// Reads one line; getline drops the newline, so it never becomes part of the password. The JSON
// entry goes to standard output and the hint to standard error, so redirecting the output captures
// the entry alone.
int HashPassword() {
    std::string password;
    std::getline(std::cin, password);
    if (password.empty()) {
        std::cerr << "no password on standard input\n";
        return 2;
    }
    const auto hash = server::MakePasswordHash(password);
    // A whole entry of accounts.json, in the file's order, to paste once its reader is named.
    const nlohmann::ordered_json entry = {{"email", ""},           {"user_id", 0},
                                          {"salt", hash.salt_hex}, {"iterations", hash.iterations},
                                          {"hash", hash.hash_hex}, {"expires_in_days", 365}};
    std::cout << entry.dump(2) << "\n";
    std::cerr << "fill in \"email\" and \"user_id\", then add the entry to accounts.json's "
                 "\"accounts\"\n";
    return 0;
}

// Adds a dashboard author (or sets a new password); the password comes from standard input
// so it never shows in the process list or the shell's history.
int AddAuthor(const fs::path& data_dir, const std::string& name) {
    std::string password;
    std::getline(std::cin, password);
    try {
        fs::create_directories(data_dir);
        // The whole book is loaded, changed in memory and saved, so the other authors are carried
        // over. The folder is made first because the file is written inside it. A running
        // dashboard notices the file's new write time at the next sign-in and loads it.
        const auto file = server::AuthorsFile(data_dir);
        auto book = server::AuthorBook::Load(file);
        book.Set(name, password);
        book.Save(file);
    } catch (const std::exception& error) {
        std::cerr << "add-author: " << error.what() << "\n";
        return 1;
    }
    std::cout << "author " << name << " can sign in to the dashboard\n";
    return 0;
}

// "ADDRESS:PORT" of the dashboard (port 0: a free one).
std::string ParseDashboard(const std::string& text, server::ContentServer::Options& options) {
    // Returns an error text, or "" on success, and changes the options only once everything has
    // been checked. The last colon separates the port, so "[::1]:8443" splits into "[::1]" and
    // 8443. A colon at position 0 would leave the address empty and is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return "--dashboard takes ADDRESS:PORT, e.g. 127.0.0.1:8443";
    }
    try {
        size_t used = 0;
        const std::string port = text.substr(colon + 1);
        const int number = std::stoi(port, &used);
        // stoi accepts a number followed by other text: "84x" uses 2 of 3 characters and is caught
        // here. An empty port or one too large for an int makes stoi throw instead, which the
        // handler below answers with the general message.
        if (used != port.size() || number < 0 || number > 65535) {
            return "--dashboard: the port is 0 to 65535";
        }
        options.dashboard_address = text.substr(0, colon);
        options.dashboard_port = number;
        return "";
    } catch (const std::exception&) {
        return "--dashboard takes ADDRESS:PORT, e.g. 127.0.0.1:8443";
    }
}

// A port option's value: a whole number from 1 to 65535, else 0.
int PortNumber(const std::string& text) {
    int number = 0;
    // from_chars reports errors without throwing and skips no leading spaces. Stopping before the
    // end refuses "80x", and 65536 parses but fails the range test. Since 0 is never a valid
    // result here, it can stand for failure.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > 65535)
        return 0;
    return number;
}

int CheckContent(const fs::path& folder) {
    std::error_code error;
    // The overload with an error code answers false for a path that is missing or cannot be
    // examined, where the other would throw out of main.
    if (!fs::is_directory(folder, error)) {
        std::cerr << "lumora-content-server: --check: no content folder " << folder.string()
                  << "\n";
        return 1;
    }
    const auto problems = server::CheckContentFolder(folder);
    // The bad files are the result of the check, so they go to standard output, one per line with
    // the reason. The exit code tells a script the outcome: 0 when there are none, 1 otherwise.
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
    // The temporary name is in the same folder, and so normally on the same file system, which
    // rename needs to replace the target in one step.
    const fs::path temporary = file.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename. A failed open or write leaves the
        // stream in a failed state, so the single test after flush catches either one, and the
        // previous settings file is then left as it was.
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, file);
}

// The same set is blocked in every thread and waited for in Serve, so a further stop signal has to
// be added only here.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Hundreds of workers each get a malloc arena of their own by default, and an arena keeps what
// its thread freed: after a busy minute the server held three times the memory it serves with.
// A few shared arenas, trimmed back once 64 KB lies free at their top, cost no measurable
// throughput.
void KeepMallocArenasSmall() {
    mallopt(M_ARENA_MAX, 8);
    // Setting this threshold also switches off glibc's own adjustment of it, so it stays at 64 KB
    // however large the freed blocks are.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
}

// Ports asked for without --port (or a dashboard on port 0) are the ones kept from the first
// start; true when some were.
bool UseKeptPorts(server::ContentServer::Options& options, bool ports_given) {
    // No kept ports is the normal case on a first start; the options then stay as they are and
    // zeros ask for free ports.
    const auto kept = server::ReadKeptPorts(options.data_dir);
    if (!kept) {
        return false;
    }
    // Either port option on the command line keeps both kept ports out, so a chosen port is never
    // mixed with one from an earlier start.
    if (!ports_given) {
        options.content_port = kept->content;
        options.share_port = kept->share;
    }
    if (options.dashboard_port == 0) {
        options.dashboard_port = kept->dashboard;
    }
    return true;
}

// Needs a started server, because a port asked for as 0 has its real number only then.
void KeepPorts(const server::ContentServer& content, const fs::path& data_dir) {
    const std::string dashboard = content.DashboardUrl();
    const int dashboard_port =
        dashboard.empty() ? 0 : std::stoi(dashboard.substr(dashboard.rfind(':') + 1));
    if (const std::string error = server::WriteKeptPorts(
            data_dir, {content.ContentPort(), content.SharePort(), dashboard_port});
        !error.empty()) {
        // A warning and no more: the server is already running, and the cost is that the next
        // start may choose other ports.
        std::cerr << "lumora-content-server: the ports are not kept for the next start: " << error
                  << "\n";
    }
}

int Serve(server::ContentServer::Options options, const fs::path& settings_file, bool ports_given) {
    // Comes first so that the arena limit is in place before the server's threads start
    // allocating.
    KeepMallocArenasSmall();
    // Block the signals before any thread starts, so only sigwait receives them.
    const sigset_t signals = StopSignals();
    // New threads inherit the mask of the thread that creates them. If the server started first, a
    // worker could receive SIGTERM with its default action, which ends the process without
    // reaching Stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::error_code ignored;  // a folder that cannot be made is named by Start
    fs::create_directories(options.data_dir, ignored);
    // Must run after the folder exists and before the server is constructed, since the constructor
    // is handed the options as they stand at that moment.
    const bool kept = UseKeptPorts(options, ports_given);
    server::ContentServer content(options);
    try {
        content.Start();
        // Ports and settings both describe the running server, so they follow Start. An exception
        // from Start or from writing the settings ends in the handler below with exit code 1.
        KeepPorts(content, options.data_dir);
        const std::string settings = content.AppSettings().dump(2) + "\n";
        if (!settings_file.empty()) {
            WriteSettingsFile(settings_file, settings);
        }
        // Flushed at once because the process now waits, perhaps for days, and a program reading a
        // pipe would otherwise see nothing until the buffer filled.
        std::cout << settings << std::flush;
    } catch (const std::exception& error) {
        std::cerr << "lumora-content-server: " << error.what() << "\n";
        // A kept port may since have been taken by another program, a cause the user cannot see
        // from the command line, so the message names the file to delete.
        if (kept) {
            std::cerr << "  (the ports were kept from an earlier start in "
                      << server::KeptPortsFile(options.data_dir).string()
                      << "; delete it to choose new ones)\n";
        }
        return 1;
    }
    std::cerr << "lumora-content-server: serving " << options.content_dir.string() << " on "
              << content.ContentServerUrl() << " and " << content.ShareHost() << "\n";
    if (!options.public_content_url.empty() || !options.public_share_host.empty()) {
        // Behind a proxy the URLs above are the public ones: where this process listens too.
        const char* scheme = options.scheme == server::Scheme::PlainHttp ? "http" : "https";
        std::cerr << "  listening on " << scheme << "://" << options.content_address << ":"
                  << content.ContentPort() << " and " << scheme << "://" << options.share_address
                  << ":" << content.SharePort() << "\n";
    }
    if (options.scheme == server::Scheme::PlainHttp) {
        std::cerr << "  plain HTTP: for a TLS proxy in front only; readers' apps speak HTTPS, so "
                     "hand them settings with the proxy's URLs (--public-content-url, "
                     "--public-share-host)\n";
    }
    if (!options.certificate.empty()) {
        std::cerr << "  certificate " << options.certificate.string() << " (valid until "
                  << server::CertificateExpiry(options.certificate)
                  << "; readers trust it as they trust any host)\n";
    }
    if (!content.CaFile().empty()) {
        std::cerr << "  CA file " << content.CaFile().string()
                  << (content.CertificatesOrigin() == server::CertificateOrigin::Created
                          ? " (created)\n"
                          : " (reused)\n");
    }
    if (!content.DashboardUrl().empty()) {
        std::cerr << "  dashboard " << content.DashboardUrl() << "\n";
    }
    std::cerr << "  access log " << options.access_log.string() << ", error log "
              << options.error_log.string() << "\n";
    if (!settings_file.empty()) {
        std::cerr << "  app settings written to " << settings_file.string() << "\n";
    }
    int received = 0;
    // The main thread sleeps here while the server's threads do the work. A signal that arrived
    // during start-up was blocked, not lost: it is still pending, so sigwait returns at once and
    // the server stops in the normal way.
    sigwait(&signals, &received);
    std::cerr << "lumora-content-server: stopping on signal " << received << "\n";
    content.Stop();
    return 0;
}

}  // namespace

// Parses the options, runs one mode and returns its exit code. Mistakes on the command line give
// 2, and a failed check, author change or start gives 1. The order of the tests below decides
// which mode wins when several are asked for.
int main(int argc, char** argv) {
    CLI::App cli{
        "Serves a tenant's content folder (content server, rebrand share and account "
        "service) over HTTPS, or checks the folder.",
        "lumora-content-server"};
    cli.set_version_flag("--version", build_settings::kVersion);

    // The parser keeps references to these variables and fills them in during parse, so they must
    // live until then and hold their defaults beforehand.
    server::ContentServer::Options options;
    std::string content_dir;
    std::string data_dir;
    std::string access_log;
    std::string error_log;
    std::string settings_file;
    std::string port_text;
    std::string share_port_text;
    bool plain_http = false;
    bool check = false;
    bool hash_password = false;

    cli.add_option("--content", content_dir, "the tenant's content folder (read only)");
    cli.add_option("--data", data_dir,
                   "data folder: certificates, records.sqlite, logs (created when missing)");
    // Ports are read after parsing, so that a bad one is named in one line of our own.
    cli.add_option("--port", port_text,
                   "port of both hosts, 1 to 65535 (default: a free port each)");
    cli.add_option("--share-port", share_port_text,
                   "port of the rebrand share and account host (default: --port)");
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
    cli.add_option("--cert", options.certificate,
                   "a certificate of your own for every host (PEM, its chain after it), in place "
                   "of the server's own authority; with --key");
    cli.add_option("--key", options.key, "the private key of --cert (PEM, no passphrase)");
    cli.add_option("--cloud-index", options.cloud_index,
                   "the cloud collection's index folder, shared by instances (default: in --data)");
    cli.add_option("--trusted-proxy", options.trusted_proxies,
                   "a front proxy's address whose X-Forwarded-For names the reader (repeatable)");
    cli.add_option("--database", options.database,
                   "where records and sessions live: postgresql://user@host/db (libpq URI) "
                   "or an SQLite file (default: DATA/records.sqlite)");
    cli.add_option("--access-log", access_log,
                   "access log file, '-' for standard error (default: DATA/access.log)");
    cli.add_option("--error-log", error_log,
                   "error log file, '-' for standard error (default: DATA/error.log)");
    cli.add_option("--write-settings", settings_file,
                   "also write the app's settings file (for lumora run --settings) here");
    std::string web_app;
    cli.add_option("--web-app", web_app,
                   "also serve the reader's app for phones' browsers at /app/ from this web "
                   "build's folder (build/web)");
    cli.add_flag("--plain-http", plain_http,
                 "serve plain HTTP, for a TLS proxy in front (readers' apps speak HTTPS)");
    cli.add_flag("--check", check,
                 "check every file of --content as the server and the app will read it, "
                 "name each bad file, exit 1 when any is bad");
    cli.add_flag("--hash-password", hash_password,
                 "read a password from standard input, print its accounts.json entry");
    std::string dashboard;
    cli.add_option("--dashboard", dashboard,
                   "also serve the author's dashboard on ADDRESS:PORT (HTTPS; authors from "
                   "add-author)");

    std::string author_data_dir;
    std::string author_name;
    // A subcommand has options of its own, so this --data is separate from the server's and fills
    // another variable. It is required only when add-author is used.
    CLI::App* add_author = cli.add_subcommand(
        "add-author", "add a dashboard author, or set a new password (read from standard input)");
    add_author->add_option("--data", author_data_dir, "the server's data folder")->required();
    add_author->add_option("--name", author_name, "the author's sign-in name")->required();

    server::PushCommand push_command;
    std::string push_data_dir;
    CLI::App* push = cli.add_subcommand(
        "push", "send one push message to a desktop reader through the running server of --data");
    push->add_option("--data", push_data_dir, "the running server's data folder")->required();
    push->add_option("--token", push_command.token, "the device's push token (64 hex)")->required();
    push->add_option("--title", push_command.title, "the notification's title");
    push->add_option("--body", push_command.body, "the notification's body");
    push->add_option("--data-json", push_command.data_json,
                     "data entries as a JSON object, e.g. {\"datetime\": \"2026-12-24 10:00\"}");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version requests also arrive as exceptions; exit prints their text and returns
        // 0. The library's various codes for real errors are folded into 2, the code used for the
        // other command line mistakes.
        const int code = cli.exit(error);
        return code == 0 ? 0 : 2;
    }

    for (const auto& [name, text] :
         {std::pair{"--port", &port_text}, std::pair{"--share-port", &share_port_text}}) {
        // Runs before any mode is chosen, so a bad port is reported even with --check or
        // --hash-password. Empty text means the option was not given and is left alone.
        if (!text->empty() && PortNumber(*text) == 0) {
            std::cerr << "lumora-content-server: " << name
                      << " must be a number from 1 to 65535, got \"" << *text
                      << "\"\nRun with --help for more information.\n";
            return 2;
        }
    }
    // From here on 0 means not given, which cannot be confused with a given port because the loop
    // above has refused those that read as 0.
    const int port = port_text.empty() ? 0 : PortNumber(port_text);
    const int share_port = share_port_text.empty() ? 0 : PortNumber(share_port_text);
    // These three modes need no content folder, so they come before the test that demands one.
    if (hash_password) {
        return HashPassword();
    }
    if (push->parsed()) {
        push_command.data_dir = push_data_dir;
        return server::SendPush(push_command, std::cout, std::cerr);
    }
    if (add_author->parsed()) {
        return AddAuthor(author_data_dir, author_name);
    }
    if (!dashboard.empty()) {
        // Fills in the dashboard's address and port as it checks them. This happens ahead of
        // --check, so a malformed value is refused in that mode too.
        if (const std::string problem = ParseDashboard(dashboard, options); !problem.empty()) {
            std::cerr << "lumora-content-server: " << problem << "\n";
            return 2;
        }
    }
    if (content_dir.empty()) {
        std::cerr << "lumora-content-server: --content DIR is required (see --help)\n";
        return 2;
    }
    // Checking reads the content folder alone, so it comes before --data is demanded.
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
    // With --port 8443 alone both hosts use 8443, which works because their default addresses
    // differ. With --share-port 9000 alone the content port stays 0, a free one.
    options.share_port = share_port != 0 ? share_port : port;
    options.scheme = plain_http ? server::Scheme::PlainHttp : server::Scheme::Https;
    options.web_app_dir = web_app;
    // The dashboard's previews run the reader's app installed beside this program.
    std::error_code no_link;
    // On Linux this link names the running executable, whatever the working directory or PATH. If
    // it cannot be read, the result is an empty path and no exception, and the server still
    // starts.
    options.preview_programs = fs::read_symlink("/proc/self/exe", no_link).parent_path();
    // A given log path is used as it stands, relative to the working directory; the default lies
    // in the data folder.
    options.access_log =
        access_log.empty() ? fs::path(data_dir) / "access.log" : fs::path(access_log);
    options.error_log = error_log.empty() ? fs::path(data_dir) / "error.log" : fs::path(error_log);
    // Either port counts as given, which stops Serve from putting kept ports in place of the
    // user's choice.
    return Serve(options, settings_file, port != 0 || share_port != 0);
}

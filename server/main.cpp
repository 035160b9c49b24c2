// lumora-content-server: serves a tenant's content folder over HTTPS on 127.0.0.1 (content
// server) and 127.0.0.2 (rebrand share and account service) until SIGINT or SIGTERM.
//
//   lumora-content-server --content DIR --data DIR [--port N] [--plain-http]
//   lumora-content-server --hash-password < password.txt   (prints an accounts.json entry)
//   lumora-content-server add-author --data DIR --name NAME < password.txt

#include <csignal>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/content_server.h"
#include "server/dashboard/author_book.h"
#include "server/password_hash.h"

namespace {

int Usage() {
    std::cerr << "usage: lumora-content-server --content DIR --data DIR [--port N] "
                 "[--plain-http] [--dashboard ADDRESS:PORT]\n"
                 "       lumora-content-server add-author --data DIR --name NAME "
                 "< password.txt\n"
                 "       lumora-content-server --hash-password   (reads the password from "
                 "stdin)\n";
    return 2;
}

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

// Adds a dashboard author (or sets a new password); the password comes from standard input
// so it never shows in the process list or the shell's history.
int AddAuthor(int argc, char** argv) {
    std::string data_dir;
    std::string name;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--data") {
            data_dir = argv[i + 1];
        } else if (arg == "--name") {
            name = argv[i + 1];
        } else {
            std::cerr << "add-author: unknown option " << arg << "\n";
            return 2;
        }
    }
    if (data_dir.empty() || name.empty()) {
        std::cerr << "usage: lumora-content-server add-author --data DIR --name NAME "
                     "< password.txt\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    try {
        std::filesystem::create_directories(data_dir);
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

// "ADDRESS:PORT" of the dashboard.
bool ParseDashboard(const std::string& text, server::ContentServer::Options& options) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    try {
        size_t used = 0;
        const std::string port = text.substr(colon + 1);
        const int number = std::stoi(port, &used);
        if (used != port.size() || number < 0 || number > 65535) {
            return false;
        }
        options.dashboard_address = text.substr(0, colon);
        options.dashboard_port = number;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int WaitForSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

}  // namespace

int main(int argc, char** argv) {
    server::ContentServer::Options options;
    if (argc > 1 && std::string(argv[1]) == "add-author") {
        return AddAuthor(argc, argv);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--hash-password") {
            return HashPassword();
        } else if (arg == "--content" && has_value) {
            options.content_dir = argv[++i];
        } else if (arg == "--data" && has_value) {
            options.data_dir = argv[++i];
        } else if (arg == "--port" && has_value) {
            try {
                options.content_port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return Usage();
            }
            options.share_port = options.content_port;
        } else if (arg == "--dashboard" && has_value) {
            if (!ParseDashboard(argv[++i], options)) {
                return Usage();
            }
        } else if (arg == "--plain-http") {
            options.scheme = server::Scheme::PlainHttp;
        } else {
            return Usage();
        }
    }
    if (options.content_dir.empty() || options.data_dir.empty()) {
        return Usage();
    }

    // Block the signals before any thread starts, so only sigwait receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    server::ContentServer content(options);
    try {
        content.Start();
    } catch (const std::exception& error) {
        std::cerr << "lumora-content-server: " << error.what() << "\n";
        return 1;
    }
    std::cout << "content_server " << content.ContentServerUrl() << "\n"
              << "share_host     " << content.ShareHost() << "\n"
              << "account_api    " << content.AccountApiUrl() << "\n"
              << "account_site   " << content.AccountSiteUrl() << "\n"
              << "probe_url      " << content.ProbeUrl() << "\n";
    if (!content.DashboardUrl().empty()) {
        std::cout << "dashboard      " << content.DashboardUrl() << "\n";
    }
    if (!content.CaFile().empty()) {
        std::cout << "ca_file        " << content.CaFile().string()
                  << (content.CertificatesOrigin() == server::CertificateOrigin::Created
                          ? " (created)"
                          : " (reused)")
                  << "\n";
    }
    std::cout.flush();
    const int received = WaitForSignal();
    std::cout << "stopping on signal " << received << "\n";
    content.Stop();
    return 0;
}

// lumora-content-server: serves a tenant's content folder over HTTPS on 127.0.0.1 (content
// server) and 127.0.0.2 (rebrand share and account service) until SIGINT or SIGTERM.
//
//   lumora-content-server --content DIR --data DIR [--port N] [--plain-http]
//   lumora-content-server --hash-password < password.txt   (prints an accounts.json entry)
//   lumora-content-server --version

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "server/content_server.h"
#include "server/password_hash.h"

namespace {

int Usage() {
    std::cerr << "usage: lumora-content-server --content DIR --data DIR [--port N] "
                 "[--plain-http]\n"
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
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", "lumora-content-server", build_settings::kVersion);
        return 0;
    }
    server::ContentServer::Options options;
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

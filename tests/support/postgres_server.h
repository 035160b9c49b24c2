#pragma once
// A PostgreSQL server of a test's own: a fresh cluster (initdb) in a temporary folder,
// listening on a free loopback port only, stopped and removed on destruction. When the test
// runs as root (CI does), the cluster is made and run as the unprivileged user "nobody",
// since PostgreSQL refuses to run as root.
//
//   auto postgres = test_support::PostgresServer::Start();
//   if (!postgres) LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
//   auto uri = postgres->CreateDatabase("records");   // "postgresql://lumora@127.0.0.1:P/records"
//
// Not for: speed; a start takes a second or two, so a suite shares one.

#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

class PostgresServer {
  public:
    // Null only when the PostgreSQL programs are not installed (WhyMissing says which);
    // any other failure throws std::runtime_error with the server's log.
    static std::unique_ptr<PostgresServer> Start();
    static std::string WhyMissing();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int Port() const { return port_; }
    // A new, empty database; returns its connection URI.
    std::string CreateDatabase(const std::string& name);
    // Stops the server at once (to see how clients cope); the destructor then only cleans up.
    void Kill();

  private:
    PostgresServer(std::filesystem::path bin, std::filesystem::path dir, int port);

    std::filesystem::path bin_;
    std::filesystem::path dir_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace test_support

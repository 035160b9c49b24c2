/*
 * Starts the server once in SetUpTestSuite and keeps it in static members, so the tests of a suite
 * share its state and what one test changes is there for the next. The free functions prepare the
 * data folder, build the clients and read folders into maps that a test can compare before and
 * after. A client can be made only once the server has started, since it asks the server for its
 * port and CA file.
 */
#pragma once
// One content server on the demo tenant for a whole test suite, started in-process on free
// ports, and clients that trust only its generated CA.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "server/content_server.h"

namespace server_test {

inline std::filesystem::path DemoTenant() {
    return std::filesystem::path(LUMORA_SOURCE_DIR) / "demo" / "tenant";
}

inline std::filesystem::path FreshDataDir(const std::string& name) {
    // The process id keeps test programs that run at the same time apart; within one process only
    // the name does, and a second call with the same name wipes the first folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("lumora-server-test-" + name + "-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left. The folder itself is not
    // created here.
    std::filesystem::remove_all(dir);
    return dir;
}

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file under a folder with its bytes, by relative path: to show that nothing was written.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // Relative keys let the maps of two different roots be compared. An empty folder
            // leaves no entry.
            files[std::filesystem::relative(entry.path(), root).string()] = FileBytes(entry.path());
        }
    }
    return files;
}

inline std::unique_ptr<httplib::SSLClient> TrustingClient(const std::string& address, int port,
                                                          const std::filesystem::path& ca) {
    auto client = std::make_unique<httplib::SSLClient>(address, port);
    client->set_ca_cert_path(ca.c_str());
    client->enable_server_certificate_verification(true);
    return client;
}

class ServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        data_dir_ = FreshDataDir("suite");
        server_ = new server::ContentServer({.content_dir = DemoTenant(), .data_dir = data_dir_});
        server_->Start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        // Comes after the delete, as the server has this folder as its data folder until it is
        // destroyed.
        std::filesystem::remove_all(data_dir_);
    }

    static server::ContentServer& Server() { return *server_; }
    static std::unique_ptr<httplib::SSLClient> Content() {
        return TrustingClient("127.0.0.1", server_->ContentPort(), server_->CaFile());
    }
    static std::unique_ptr<httplib::SSLClient> Share() {
        return TrustingClient("127.0.0.2", server_->SharePort(), server_->CaFile());
    }
    static nlohmann::json Json(const httplib::Result& result) {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: a
        // failed request gives null JSON and the test runs on. A body that is not JSON throws from
        // parse.
        EXPECT_TRUE(result) << httplib::to_string(result.error());
        return result ? nlohmann::json::parse(result->body) : nlohmann::json();
    }

  private:
    static inline server::ContentServer* server_ = nullptr;
    static inline std::filesystem::path data_dir_;
};

}  // namespace server_test

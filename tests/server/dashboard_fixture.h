#pragma once
// The dashboard over HTTPS on a fresh store with one author: the fixture its tests share.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/dashboard/dashboard_server.h"
#include "server/net/certificate_authority.h"
#include "server/store/database.h"
#include "server/store/record_store.h"
#include "server/store/schema.h"
#include "tests/server/server_fixture.h"
#include "tests/support/missing_dependency.h"
#include "tests/support/postgres_server.h"

namespace server_test {

using std::chrono::sys_days;
using namespace std::chrono_literals;

inline constexpr const char* kAuthor = "ada";
inline constexpr const char* kPassword = "correct horse battery";

// Takes the day and time as UTC: 10 March 2026 with 90min is 01:30 UTC on that day.
inline std::chrono::system_clock::time_point At(std::chrono::year_month_day day,
                                                std::chrono::minutes time) {
    return sys_days{day} + time;
}

// What a browser keeps between requests: the cookies and the page's form token.
struct Browser {
    httplib::Headers cookies;
    std::string csrf;
};

// Returns the "name=value" pair without its attributes, ready to send back as a Cookie header, or
// "" when the reply sets no such cookie. Matching includes the "=", so "lumora_dashboard" does not
// pick up "lumora_dashboard_login". The result must hold a reply.
inline std::string CookieOf(const httplib::Result& result, const std::string& name) {
    for (const auto& [key, value] : result->headers) {
        if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0) {
            return value.substr(0, value.find(';'));
        }
    }
    return "";
}

// Reads the 64 characters after the first csrf field's opening quote; "" when the page has no such
// field.
inline std::string FormToken(const std::string& page) {
    const std::string marker = "name=\"csrf\" value=\"";
    const size_t at = page.find(marker);
    return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
}

// The same numbers on both stores: each test runs on SQLite and on a PostgreSQL server of the
// suite's own.
class DashboardTest : public ::testing::TestWithParam<server::SqlEngine> {
  protected:
    // Stops the shared PostgreSQL server after the suite's last test; a later suite finds the
    // pointer empty and starts its own.
    static void TearDownTestSuite() { postgres_.reset(); }

    // A fresh database of the test's engine; "" when PostgreSQL is not installed.
    std::string FreshLocation() {
        // The SQLite file lives in the data folder, so data_dir_ must be set before this is
        // called.
        if (GetParam() == server::SqlEngine::Sqlite) {
            return (data_dir_ / "records.sqlite").string();
        }
        // Started by the first test that needs it, so SQLite runs never launch a server.
        if (!postgres_) {
            postgres_ = test_support::PostgresServer::Start();
        }
        // The counter is static and never reset, so names do not repeat within a run: dashboard1,
        // dashboard2 and so on.
        return postgres_ ? postgres_->CreateDatabase("dashboard" + std::to_string(++databases_))
                         : "";
    }

    void SetUp() override {
        data_dir_ = FreshDataDir("dashboard");
        std::filesystem::create_directories(data_dir_);
        location_ = FreshLocation();
        const std::string& location = location_;
        if (location.empty()) {
            LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
        }
        certificates_ = server::CertificateAuthority::Ensure(data_dir_);
        database_ = server::OpenRecordsDatabase(location);
        records_ = std::make_unique<server::RecordStore>(*database_);
        auto authors = server::AuthorBook::Load(server::AuthorsFile(data_dir_));
        authors.Set(kAuthor, kPassword);
        // The server is given only the file's path, so the author has to be on disk for a sign-in
        // to succeed.
        authors.Save(server::AuthorsFile(data_dir_));
        // Port 0 lets the system pick a free port; Client() asks the running server which one it
        // got.
        dashboard_ = std::make_unique<server::DashboardServer>(
            *database_,
            server::DashboardServer::Options{.address = "127.0.0.1",
                                             .port = 0,
                                             .authors_file = server::AuthorsFile(data_dir_),
                                             .certificate = certificates_.server_certificate,
                                             .key = certificates_.server_key});
        dashboard_->Start();
    }
    // Undoes SetUp in reverse: the server and record store go before the database they were built
    // on, and the folder holding the SQLite file goes last. Resetting an empty pointer does
    // nothing, so this also works when SetUp stopped early.
    void TearDown() override {
        dashboard_.reset();
        records_.reset();
        database_.reset();
        std::filesystem::remove_all(data_dir_);
    }

    // Each call makes a new client, so nothing carries over between requests except the cookies a
    // test passes itself.
    std::unique_ptr<httplib::SSLClient> Client() const {
        return TrustingClient("127.0.0.1", dashboard_->Port(), certificates_.ca_certificate);
    }

    // Takes cookie and token from the same reply; the server accepts them only as a pair, and only
    // once.
    Browser OpenLoginForm() const {
        const auto page = Client()->Get("/login");
        EXPECT_EQ(page->status, 200);
        return {{{"Cookie", CookieOf(page, "lumora_dashboard_login")}}, FormToken(page->body)};
    }

    httplib::Result PostLogin(const Browser& form, const std::string& password) const {
        return Client()->Post(
            "/login", form.cookies,
            httplib::Params{{"csrf", form.csrf}, {"name", kAuthor}, {"password", password}});
    }

    // Signing in replaces the form's cookie with a session cookie. The session has a form token of
    // its own, which is read from the start page.
    Browser SignIn() const {
        const auto reply = PostLogin(OpenLoginForm(), kPassword);
        EXPECT_EQ(reply->status, 303);
        Browser browser{{{"Cookie", CookieOf(reply, "lumora_dashboard")}}, ""};
        browser.csrf = FormToken(Client()->Get("/", browser.cookies)->body);
        return browser;
    }

    nlohmann::json GetJson(const Browser& browser, const std::string& path) const {
        const auto reply = Client()->Get(path, browser.cookies);
        // Not an ASSERT, since those need a function returning void. The message prints the body
        // before parse() can throw on it.
        EXPECT_EQ(reply->status, 200) << path << ": " << reply->body;
        return nlohmann::json::parse(reply->body);
    }

    // Writes past the dashboard with a time of the test's choosing, so period tests need not wait
    // for the clock.
    void Seed(server::RecordKind kind, const nlohmann::json& values,
              std::chrono::system_clock::time_point at) {
        records_->RecordAt(kind, values, at);
    }

    // Device and position are fixed, so seeded scans differ only in marker and time.
    void SeedScan(const std::string& marker, std::chrono::system_clock::time_point at) {
        Seed(server::RecordKind::Scan,
             {{"marker_name", marker}, {"ud_id", "d1"}, {"lat", "48.137"}, {"long", "11.575"}}, at);
    }

    std::filesystem::path data_dir_;
    std::string location_;  // the test's database
    server::CertificateFiles certificates_;
    // Declared before the two members built on it, so it is destroyed after them even without
    // TearDown.
    std::unique_ptr<server::Database> database_;
    std::unique_ptr<server::RecordStore> records_;
    std::unique_ptr<server::DashboardServer> dashboard_;
    static inline std::unique_ptr<test_support::PostgresServer> postgres_;
    static inline int databases_ = 0;
};

// The sign-in wall does not depend on the store: SQLite only.
class DashboardSignInTest : public DashboardTest {};

// Test name suffixes may hold only letters, digits and underscores, which both names respect.
inline std::string EngineName(const ::testing::TestParamInfo<server::SqlEngine>& info) {
    return info.param == server::SqlEngine::Sqlite ? "SQLite" : "PostgreSQL";
}

}  // namespace server_test

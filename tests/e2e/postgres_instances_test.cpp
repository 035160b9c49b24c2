// Two content server instances on one PostgreSQL server of the test's own: a reader logs in
// through one instance and the other accepts the session, as behind a load balancer.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "server/content_server.h"
#include "tests/support/demo_server.h"
#include "tests/support/missing_dependency.h"
#include "tests/support/postgres_server.h"
#include "tests/support/tls_test_server.h"

namespace {

std::unique_ptr<httplib::SSLClient> AccountClient(const server::ContentServer& instance) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.2", instance.SharePort());
    client->set_ca_cert_path(instance.CaFile().c_str());
    client->enable_server_certificate_verification(true);
    return client;
}

nlohmann::json PostForm(const server::ContentServer& instance, const std::string& script,
                        const httplib::Params& form) {
    auto result = AccountClient(instance)->Post("/account/api/" + script, form);
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    if (!result) {
        return {};
    }
    EXPECT_EQ(result->status, 200) << result->body;
    return nlohmann::json::parse(result->body);
}

TEST(PostgresInstances, ASessionOpenedAtOneInstanceIsValidAtTheOther) {
    auto postgres = test_support::PostgresServer::Start();
    if (!postgres) {
        LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
    }
    const std::string database = postgres->CreateDatabase("lumora");
    test_support::TempDir data_a;
    test_support::TempDir data_b;
    const auto tenant = app::DemoFolder() / "tenant";
    server::ContentServer a(
        {.content_dir = tenant, .data_dir = data_a.Path(), .database = database});
    server::ContentServer b(
        {.content_dir = tenant, .data_dir = data_b.Path(), .database = database});
    a.Start();
    b.Start();

    const auto login = PostForm(
        a, "userLogin", {{"email", "reader@lumora.example"}, {"password", "lumora-reader"}});
    ASSERT_EQ(login["isValid"], true) << login.dump();
    const std::string session = login["sessionID"];

    const auto check =
        PostForm(b, "checkUserSession", {{"sessionID", session}, {"userID", "1001"}});
    EXPECT_EQ(check["isValid"], true) << check.dump();
    EXPECT_EQ(check["sessionID"], session);
    const auto wrong_user =
        PostForm(b, "checkUserSession", {{"sessionID", session}, {"userID", "1002"}});
    EXPECT_EQ(wrong_user["isValid"], false);

    // Both instances see one record of the login and both checks, wherever they arrived.
    EXPECT_EQ(b.Recorded(server::RecordKind::Login).size(), 1u);
    EXPECT_EQ(a.Recorded(server::RecordKind::SessionCheck).size(), 2u);
    // Nothing was written to the instances' own data folders' SQLite files.
    EXPECT_FALSE(std::filesystem::exists(data_a.Path() / "records.sqlite"));

    a.Stop();
    b.Stop();
}

}  // namespace

// Dashboard instances on one shared database (behind a proxy without sticky sessions): an author
// signed in on one is served by the other, its forms' token included, and signing out on either
// signs out on both.
#include <gtest/gtest.h>

#include "tests/server/dashboard_fixture.h"

namespace server_test {
namespace {

class DashboardSharedSessionsTest : public DashboardTest {};

INSTANTIATE_TEST_SUITE_P(Stores, DashboardSharedSessionsTest,
                         ::testing::Values(server::SqlEngine::Sqlite, server::SqlEngine::Postgres),
                         EngineName);

TEST_P(DashboardSharedSessionsTest, AnyInstanceOnTheDatabaseServesASignedInAuthor) {
    const auto database = server::OpenRecordsDatabase(location_);
    server::DashboardServer second(
        *database, server::DashboardServer::Options{.address = "127.0.0.1",
                                                    .port = 0,
                                                    .authors_file = server::AuthorsFile(data_dir_),
                                                    .certificate = certificates_.server_certificate,
                                                    .key = certificates_.server_key});
    second.Start();
    const auto other = TrustingClient("127.0.0.1", second.Port(), certificates_.ca_certificate);

    const Browser browser = SignIn();  // on the first instance
    const auto page = other->Get("/", browser.cookies);
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(FormToken(page->body), browser.csrf);
    EXPECT_EQ(other->Get("/api/overview", browser.cookies)->status, 200);

    const auto out =
        other->Post("/logout", browser.cookies, httplib::Params{{"csrf", browser.csrf}});
    EXPECT_EQ(out->status, 303);
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 401);
    EXPECT_EQ(other->Get("/api/overview", browser.cookies)->status, 401);
}

}  // namespace
}  // namespace server_test

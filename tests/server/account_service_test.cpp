/*
 * Drives the account API over TLS as a client would and checks both the replies and what the
 * server records about them. Each form goes out through PostForm, and Json turns the reply into an
 * object to compare. A session check needs a login first, since the session and user ids it sends
 * come from that reply. The recorded rows are read last, once the requests that could have left a
 * secret in them are done.
 */
#include <regex>
#include <string>

#include "server/accounts/account_book.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using AccountServiceTest = ServerTest;

httplib::Result PostForm(httplib::SSLClient& client, const std::string& script,
                         const httplib::Params& fields) {
    return client.Post(("/account/api/" + script).c_str(), fields);
}

TEST_F(AccountServiceTest, LoginRepliesInTheFormsTheAppReads) {
    struct Case {
        const char* email;
        const char* password;
        bool valid;
        int expires_in_days;
    };
    // Being valid means the email and password match, not that the subscription still runs: the
    // account at -1 days logs in and gets a past date in "expires". The email matches in either
    // case. The days of refused rows are not read.
    const Case cases[] = {
        {"reader@lumora.example", "lumora-reader", true, 150},
        {"READER@lumora.example", "lumora-reader", true, 150},
        {"soon@lumora.example", "lumora-soon", true, 5},
        {"lastday@lumora.example", "lumora-lastday", true, 0},
        {"expired@lumora.example", "lumora-expired", true, -1},
        {"reader@lumora.example", "wrong", false, 0},
        {"nobody@lumora.example", "lumora-reader", false, 0},
        {"reader@lumora.example", "", false, 0},
    };
    auto client = Share();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.email) + " / " + c.password);
        const auto reply =
            Json(PostForm(*client, "userLogin", {{"email", c.email}, {"password", c.password}}));
        ASSERT_TRUE(reply.at("isValid").is_boolean());
        EXPECT_EQ(reply.at("isValid").get<bool>(), c.valid);
        if (!c.valid) {
            // One field only, so a wrong password and an unknown email get the same answer.
            EXPECT_EQ(reply.size(), 1u);
            continue;
        }
        EXPECT_TRUE(reply.at("userID").is_number_integer());
        EXPECT_TRUE(
            std::regex_match(reply.at("sessionID").get<std::string>(), std::regex("[0-9a-f]{64}")));
        EXPECT_EQ(reply.at("expires"), server::ExpiryDateText(c.expires_in_days));
    }
    for (const auto& row : Server().Recorded(server::RecordKind::Login)) {
        // The key check alone would miss a password stored under another name, hence the search of
        // the whole row.
        EXPECT_FALSE(row.values.contains("password"));
        EXPECT_EQ(row.values.dump().find("lumora-reader"), std::string::npos);
    }
}

TEST_F(AccountServiceTest, SessionCheckRenewsOnlyTheOwnersLiveSession) {
    auto client = Share();
    const auto login = Json(PostForm(
        *client, "userLogin", {{"email", "soon@lumora.example"}, {"password", "lumora-soon"}}));
    const std::string session = login.at("sessionID");
    // Login gives the id as a JSON number, but form fields are text.
    const std::string user = std::to_string(login.at("userID").get<long long>());

    // The second round shows that a check neither uses up nor replaces the session.
    for (int round = 0; round < 2; ++round) {
        const auto check =
            Json(PostForm(*client, "checkUserSession", {{"sessionID", session}, {"userID", user}}));
        EXPECT_EQ(check.at("isValid"), true);
        EXPECT_EQ(check.at("sessionID"), session);
        EXPECT_EQ(check.at("expires"), server::ExpiryDateText(5));
    }
    const httplib::Params refused[] = {
        {{"sessionID", session}, {"userID", "1001"}},
        {{"sessionID", "0123"}, {"userID", user}},
        {{"sessionID", ""}, {"userID", ""}},
        {{"sessionID", session}, {"userID", "1002x"}},
    };
    for (const auto& fields : refused) {
        EXPECT_EQ(Json(PostForm(*client, "checkUserSession", fields)),
                  (nlohmann::json{{"isValid", false}}));
    }
    // A missing field is a bad request, while the empty ones above get an ordinary refusal.
    EXPECT_EQ(PostForm(*client, "checkUserSession", {{"sessionID", session}})->status, 400);
    EXPECT_EQ(client->Post("/account/api/checkUserSession", "{}", "application/json")->status, 415);
    for (const auto& row : Server().Recorded(server::RecordKind::SessionCheck)) {
        EXPECT_EQ(row.values.dump().find(session), std::string::npos);
    }
}

TEST_F(AccountServiceTest, ShopPagesLiveBesideTheApi) {
    auto client = Share();
    EXPECT_EQ(client->Get("/account/subscribe/")->status, 200);
    EXPECT_EQ(client->Get("/account/my-account/lost-password/")->status, 200);
    EXPECT_EQ(client->Get("/account/api/userLogin")->status, 404);
}

}  // namespace
}  // namespace server_test

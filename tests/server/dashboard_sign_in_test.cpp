// The dashboard's sign-in wall, its forms' tokens, its authors, and the page picture check.

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <set>

#include "tests/server/dashboard_fixture.h"
#include "tests/server/raw_tls.h"
#include "tools/feed/page_art.h"

namespace server_test {
namespace {

INSTANTIATE_TEST_SUITE_P(Store, DashboardSignInTest, ::testing::Values(server::SqlEngine::Sqlite),
                         EngineName);

// Pages a person opens answer with a redirect, while data, exports and scripts answer 401. An
// export table that does not exist gets the same 401 as a real one, so the reply does not reveal
// which tables there are.
TEST_P(DashboardSignInTest, NothingButTheLoginPageIsServedWithoutASession) {
    struct Case {
        const char* path;
        int status;
    };
    const auto client = Client();
    for (const Case c :
         {Case{"/login", 200}, Case{"/", 303}, Case{"/marker?name=page_a", 303},
          Case{"/api/overview", 401}, Case{"/api/leads", 401}, Case{"/export/leads.csv", 401},
          Case{"/export/no_such_table.csv", 401}, Case{"/assets/dashboard.js", 401},
          Case{"/assets/chart.umd.min.js", 401}}) {
        SCOPED_TRACE(c.path);
        // Sends a made-up session cookie, so merely having a cookie of the right name must not
        // open anything.
        const auto reply = client->Get(c.path, {{"Cookie", "lumora_dashboard=forged"}});
        EXPECT_EQ(reply->status, c.status);
        // Searches for the name followed by a quote and a comma, so the bare name from the
        // request's own address would not trip it.
        EXPECT_EQ(reply->body.find("page_a\","), std::string::npos);
    }
}

TEST_P(DashboardSignInTest, AnAuthorAddedWhileItRunsSignsInWithoutARestart) {
    // Opens a new form for each try, because a form's token is used up by one attempt, even a
    // failed one.
    const auto sign_in_as_grace = [&] {
        const Browser form = OpenLoginForm();
        return Client()
            ->Post("/login", form.cookies,
                   httplib::Params{
                       {"csrf", form.csrf}, {"name", "grace"}, {"password", "a long enough one"}})
            ->status;
    };
    EXPECT_EQ(sign_in_as_grace(), 401);
    // Loads the saved book before adding to it; saving a book with grace alone would drop the
    // author SetUp stored.
    auto authors = server::AuthorBook::Load(server::AuthorsFile(data_dir_));
    authors.Set("grace", "a long enough one");
    authors.Save(server::AuthorsFile(data_dir_));
    // The same server refused this name a moment ago, so it must have taken in the file's change
    // while running.
    EXPECT_EQ(sign_in_as_grace(), 303);
    EXPECT_EQ(PostLogin(OpenLoginForm(), kPassword)->status, 303);  // the others still sign in
}

// A page picture checked in the dashboard: rated when sound, refused in one sentence when not,
// and nothing written to the data folder either way.
TEST_P(DashboardSignInTest, APagePictureIsRatedOrRefusedAndNothingIsWritten) {
    // Lists paths, not contents. Skipping by prefix leaves out the database and also the side
    // files SQLite creates next to it, such as records.sqlite-journal, which come and go as it
    // works.
    const auto files_in_data = [&] {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data_dir_)) {
            if (entry.path().filename().string().rfind("records.sqlite", 0) != 0) {
                files.insert(entry.path().string());
            }
        }
        return files;
    };
    std::vector<unsigned char> png;
    cv::imencode(".png", lumora::feed::MakePageArt("dashboard_page"), png);
    const Browser browser = SignIn();
    // Taken after signing in, so only what the picture checks do can make a difference.
    const auto before = files_in_data();
    // The upload is labelled page.png and image/png whatever its bytes are, so the GIF below can
    // be refused only for its content.
    const auto check = [&](const std::string& csrf, const std::string& name,
                           const std::string& picture) {
        return Client()->Post(
            "/api/pages/check", browser.cookies,
            httplib::MultipartFormDataItems{{"csrf", csrf, "", ""},
                                            {"name", name, "", ""},
                                            {"picture", picture, "page.png", "image/png"}});
    };
    const auto rated = check(browser.csrf, "chapter 1", std::string(png.begin(), png.end()));
    // Fatal, because a refusal is a plain sentence and parsing it as JSON would throw.
    ASSERT_EQ(rated->status, 200) << rated->body;
    const auto quality = nlohmann::json::parse(rated->body);
    EXPECT_EQ(quality["name"], "chapter 1");
    EXPECT_GE(quality["score"].get<int>(), 70);
    EXPECT_TRUE(quality["warnings"].empty());
    // The page with its features drawn, as a PNG the page shows in place.
    EXPECT_EQ(
        quality["feature_picture"].get<std::string>().rfind("data:image/png;base64,iVBORw0KGgo", 0),
        0u);

    const auto gif = check(browser.csrf, "chapter 1", "GIF89a");
    EXPECT_EQ(gif->status, 400);
    EXPECT_EQ(gif->body, "the picture is not a PNG or JPEG file\n");
    // The same picture passed above, so the refusal comes from the name, which tries to climb out
    // of a folder.
    const auto escaping = check(browser.csrf, "../../authors", std::string(png.begin(), png.end()));
    EXPECT_EQ(escaping->status, 400);
    // A valid session without its form token gets 403. The next request has neither session nor
    // token and gets 401, which shows that the session is judged first.
    EXPECT_EQ(check("", "chapter 1", std::string(png.begin(), png.end()))->status, 403);
    EXPECT_EQ(Client()
                  ->Post("/api/pages/check",
                         httplib::MultipartFormDataItems{{"picture", "x", "page.png", ""}})
                  ->status,
              401);
    // Only the picture check takes a body larger than a form: a large one elsewhere is refused
    // before it is read (the client may see the connection close first) and does nothing.
    const auto large = Client()->Post(
        "/logout", browser.cookies, "csrf=" + browser.csrf + "&pad=" + std::string(64 * 1024, 'a'),
        "application/x-www-form-urlencoded");
    // The body is over 64 KiB and starts with the right token, so it would sign the author out if
    // it were acted on. No reply at all is accepted too, as the connection may close while the
    // client is still sending.
    EXPECT_TRUE(!large || large->status == 413);
    // Still signed in, so the oversized logout had no effect.
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 200);
    EXPECT_EQ(files_in_data(), before);
}

TEST_P(DashboardSignInTest, SessionCookieIsSecureHttpOnlyAndStrict) {
    const auto reply = PostLogin(OpenLoginForm(), kPassword);
    ASSERT_EQ(reply->status, 303);
    const std::string cookie = reply->get_header_value("Set-Cookie");
    // The leading "; " makes each match an attribute of the cookie, not a piece of its value.
    for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict"}) {
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    }
}

TEST_P(DashboardSignInTest, FormsWithoutTheirTokenAreRefused) {
    Browser form = OpenLoginForm();
    Browser forged = form;
    // As long as a real token, so it has to be refused for its value and not its length.
    forged.csrf = std::string(64, 'a');
    EXPECT_EQ(PostLogin(forged, kPassword)->status, 403);
    // The refused attempt used the form up.
    EXPECT_EQ(PostLogin(form, kPassword)->status, 403);
    // Needs a new form, as the first is spent. Here the token is right and only the cookie that
    // belongs to it is missing.
    Browser no_cookie = OpenLoginForm();
    no_cookie.cookies.clear();
    EXPECT_EQ(PostLogin(no_cookie, kPassword)->status, 403);

    const Browser browser = SignIn();
    // With an empty token the logout below would be refused, and the test would fail in a less
    // obvious place.
    ASSERT_FALSE(browser.csrf.empty());
    EXPECT_EQ(Client()->Post("/logout", browser.cookies, httplib::Params{})->status, 403);
    // The refused logout must leave the session working.
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 200);
    EXPECT_EQ(
        Client()->Post("/logout", browser.cookies, httplib::Params{{"csrf", browser.csrf}})->status,
        303);
    // The browser still sends its old cookie, so 401 shows the session ended on the server and was
    // not just forgotten by the client.
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 401);
}

TEST_P(DashboardSignInTest, RepeatedWrongPasswordsFromOneAddressAreHeldOff) {
    // Each try brings a fresh form, so every 401 is about the password; a spent form would answer
    // 403 instead.
    for (int i = 0; i < server::DashboardSessions::kFailedLoginsAllowed; ++i) {
        EXPECT_EQ(PostLogin(OpenLoginForm(), "wrong password")->status, 401);
    }
    // The right password is turned away too: once the limit is reached, the hold applies before a
    // correct password can help.
    const auto held = PostLogin(OpenLoginForm(), kPassword);
    EXPECT_EQ(held->status, 429);
    EXPECT_NE(held->body.find("Too many failed sign-ins"), std::string::npos);
}

// A second dashboard on the port of a running one is refused, not given half the sign-ins;
// the first answers kept-alive requests behind the same front door as the content host.
TEST_P(DashboardSignInTest, APortInUseIsRefusedAndTheFrontDoorGuardsIt) {
    // Shares the first server's database and certificate and differs only in asking for a port
    // already taken, so the port is the one reason to fail.
    server::DashboardServer second(*database_, server::DashboardServer::Options{
                                                   .address = "127.0.0.1",
                                                   .port = dashboard_->Port(),
                                                   .authors_file = server::AuthorsFile(data_dir_),
                                                   .certificate = certificates_.server_certificate,
                                                   .key = certificates_.server_key});
    try {
        second.Start();
        // Reached only if Start() returns normally. An exception that is not a std::runtime_error
        // passes the handler and fails the test as well.
        ADD_FAILURE() << "a second dashboard shared port " << dashboard_->Port();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("is another server using the port?"),
                  std::string::npos)
            << error.what();
    }
    // A GET carrying a body is refused and its connection closed, as on the content host.
    RawTls tls("127.0.0.1", dashboard_->Port());
    ASSERT_TRUE(tls.Connected());
    // The body is itself written as a request. A server that answered the GET and left the body
    // unread would take it for a second request on the same connection.
    ASSERT_TRUE(
        tls.Send("GET /login HTTP/1.1\r\nHost: x\r\nContent-Length: 28\r\n\r\n"
                 "GET /login HTTP/1.1\r\n\r\n\r\n"));
    bool timed_out = false;
    const std::string replies = tls.ReadUntilClosed(5, &timed_out);
    // Tells a connection the server closed from one where the reader gave up waiting.
    EXPECT_FALSE(timed_out);
    // Exactly one reply means the request hidden in the body was never answered.
    EXPECT_EQ(RepliesIn(replies), 1) << replies;
    EXPECT_EQ(replies.rfind("HTTP/1.1 400", 0), 0u) << replies;
}

TEST_P(DashboardSignInTest, MalformedPeriodsAreRefused) {
    // Signed in first, so a refusal is about the query and not a missing session.
    const Browser browser = SignIn();
    // Among these are a day that does not exist, an end before its start, a span of more than 400
    // days and a date written day first.
    for (const char* query : {"from=2026-02-30", "from=2026-03-11&to=2026-03-10", "tz=45", "tz=900",
                              "from=2025-01-01&to=2026-03-11", "to=11.03.2026"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Client()->Get(std::string("/api/overview?") + query, browser.cookies)->status,
                  400);
    }
}

// Works on the authors file alone and needs no server, so it is a plain TEST outside the fixture.
TEST(AuthorBookTest, KeepsOnlySaltedHashesInAPrivateFile) {
    const auto dir = FreshDataDir("authors");
    std::filesystem::create_directories(dir);
    auto book = server::AuthorBook::Load(server::AuthorsFile(dir));
    EXPECT_THROW(book.Set("ada", "short"), std::invalid_argument);
    // The password is the one accepted on the next line, so the space in the name is what gets
    // refused.
    EXPECT_THROW(book.Set("two words", "long enough password"), std::invalid_argument);
    book.Set("ada", "long enough password");
    book.Save(server::AuthorsFile(dir));
    struct stat info {};
    ASSERT_EQ(::stat(server::AuthorsFile(dir).c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets only the owner read
    // and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(server::AuthorsFile(dir)).find("long enough password"), std::string::npos);
    // Reads the file into a second book, so the checks below rest on what was saved and not on
    // what the first book still holds in memory.
    const auto loaded = server::AuthorBook::Load(server::AuthorsFile(dir));
    EXPECT_TRUE(loaded.Verify("ada", "long enough password"));
    // Differs only in the case of the last letter, so a comparison that ignores case or stops
    // early would be caught.
    EXPECT_FALSE(loaded.Verify("ada", "long enough passworD"));
    EXPECT_FALSE(loaded.Verify("bob", "long enough password"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test

// The author's dashboard over HTTPS: counts against seeded records, the sign-in wall, CSRF,
// and the CSV export.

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
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

constexpr const char* kAuthor = "ada";
constexpr const char* kPassword = "correct horse battery";

// Builds an instant in UTC: sys_days turns the calendar date into midnight UTC, and the offset
// counts from there. Callers write 23h + 30min, which converts to minutes without loss.
std::chrono::system_clock::time_point At(std::chrono::year_month_day day,
                                         std::chrono::minutes time) {
    return sys_days{day} + time;
}

// What a browser keeps between requests: the cookies and the page's form token.
struct Browser {
    httplib::Headers cookies;
    std::string csrf;
};

// Scans every header because a reply can carry several Set-Cookie lines. The "=" in the prefix
// keeps "lumora_dashboard" from matching "lumora_dashboard_login=...". The cut at the first ';'
// drops the attributes and leaves "name=value", the form a Cookie request header needs. Without a
// ';' the whole value is returned, and without a match "".
std::string CookieOf(const httplib::Result& result, const std::string& name) {
    for (const auto& [key, value] : result->headers) {
        if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0) {
            return value.substr(0, value.find(';'));
        }
    }
    return "";
}

// Reads the token out of the page by plain text search, so the attribute order and quoting in the
// HTML must match the marker exactly. A token is taken to be 64 characters long. A page without
// the field gives "".
std::string FormToken(const std::string& page) {
    const std::string marker = "name=\"csrf\" value=\"";
    const size_t at = page.find(marker);
    return at == std::string::npos ? "" : page.substr(at + marker.size(), 64);
}

// The same numbers on both stores: each test runs on SQLite and on a PostgreSQL server of the
// suite's own.
class DashboardTest : public ::testing::TestWithParam<server::SqlEngine> {
  protected:
    // The PostgreSQL server is static and outlives the single tests, so it is released here, when
    // a suite ends. FreshLocation starts another one if a later suite needs it.
    static void TearDownTestSuite() { postgres_.reset(); }

    // A fresh database of the test's engine; "" when PostgreSQL is not installed.
    std::string FreshLocation() {
        if (GetParam() == server::SqlEngine::Sqlite) {
            return (data_dir_ / "records.sqlite").string();
        }
        // Started on the first PostgreSQL test only and then reused. Isolation between tests comes
        // from the database name instead: the counter yields "dashboard1", "dashboard2" and so on,
        // and it is not reset when the server is.
        if (!postgres_) {
            postgres_ = test_support::PostgresServer::Start();
        }
        return postgres_ ? postgres_->CreateDatabase("dashboard" + std::to_string(++databases_))
                         : "";
    }

    // The order matters. The directory must exist before the SQLite file, certificates and authors
    // file are put in it, and the author is saved before the dashboard starts, because the
    // dashboard is given the file's path and not the book.
    void SetUp() override {
        data_dir_ = FreshDataDir("dashboard");
        std::filesystem::create_directories(data_dir_);
        const std::string location = FreshLocation();
        if (location.empty()) {
            LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
        }
        certificates_ = server::CertificateAuthority::Ensure(data_dir_);
        database_ = server::OpenRecordsDatabase(location);
        records_ = std::make_unique<server::RecordStore>(*database_);
        auto authors = server::AuthorBook::Load(server::AuthorsFile(data_dir_));
        authors.Set(kAuthor, kPassword);
        authors.Save(server::AuthorsFile(data_dir_));
        // Port 0 lets the system pick a free port, so tests cannot collide on a fixed one.
        // Client() asks for the real number through Port(), which is why Start() has to come
        // first.
        dashboard_ = std::make_unique<server::DashboardServer>(
            *database_,
            server::DashboardServer::Options{.address = "127.0.0.1",
                                             .port = 0,
                                             .authors_file = server::AuthorsFile(data_dir_),
                                             .certificate = certificates_.server_certificate,
                                             .key = certificates_.server_key});
        dashboard_->Start();
    }
    // Takes things down in reverse order of use: the dashboard and the record store were both
    // built on *database_, so they go before it, and the directory is removed only once the SQLite
    // database in it has been closed.
    void TearDown() override {
        dashboard_.reset();
        records_.reset();
        database_.reset();
        std::filesystem::remove_all(data_dir_);
    }

    // Each call makes a new client, and httplib clients keep no cookies, so a session exists only
    // in the headers a test passes along. The client is given this test's own CA certificate to
    // check the server against.
    std::unique_ptr<httplib::SSLClient> Client() const {
        return TrustingClient("127.0.0.1", dashboard_->Port(), certificates_.ca_certificate);
    }

    // The cookie and the token come from the same reply and belong together: PostLogin sends both,
    // and the server refuses one without the other.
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

    // Walks the whole sign-in: form, post, then the session cookie from the 303 reply itself. The
    // token is fetched anew from the front page, since the one on the login form served only that
    // form. Tests need it to post to /logout.
    Browser SignIn() const {
        const auto reply = PostLogin(OpenLoginForm(), kPassword);
        EXPECT_EQ(reply->status, 303);
        Browser browser{{{"Cookie", CookieOf(reply, "lumora_dashboard")}}, ""};
        browser.csrf = FormToken(Client()->Get("/", browser.cookies)->body);
        return browser;
    }

    // The status check does not stop the test, but a body that is not JSON makes parse throw,
    // which fails it. The body is printed with the status so that a refusal can be read in the
    // log.
    nlohmann::json GetJson(const Browser& browser, const std::string& path) const {
        const auto reply = Client()->Get(path, browser.cookies);
        EXPECT_EQ(reply->status, 200) << path << ": " << reply->body;
        return nlohmann::json::parse(reply->body);
    }

    // Writes straight to the record store with a chosen time, so a test can place records on exact
    // days and minutes without going through HTTP.
    void Seed(server::RecordKind kind, const nlohmann::json& values,
              std::chrono::system_clock::time_point at) {
        records_->RecordAt(kind, values, at);
    }

    // The device and location are the same for each scan. Tests of places rely on this: 48.137,
    // 11.575 falls into the 48.1, 11.6 cell.
    void SeedScan(const std::string& marker, std::chrono::system_clock::time_point at) {
        Seed(server::RecordKind::Scan,
             {{"marker_name", marker}, {"ud_id", "d1"}, {"lat", "48.137"}, {"long", "11.575"}}, at);
    }

    std::filesystem::path data_dir_;
    server::CertificateFiles certificates_;
    std::unique_ptr<server::Database> database_;
    std::unique_ptr<server::RecordStore> records_;
    std::unique_ptr<server::DashboardServer> dashboard_;
    // Static, unlike the members above, so that one server serves all the PostgreSQL tests of a
    // suite while each test still gets its own database.
    static inline std::unique_ptr<test_support::PostgresServer> postgres_;
    static inline int databases_ = 0;
};

// The sign-in wall does not depend on the store: SQLite only.
using DashboardSignInTest = DashboardTest;

// Becomes the last part of the test's name, as in ".../SQLite". GoogleTest accepts only letters,
// digits and underscores here, and each name must be unique within the instantiation.
std::string EngineName(const ::testing::TestParamInfo<server::SqlEngine>& info) {
    return info.param == server::SqlEngine::Sqlite ? "SQLite" : "PostgreSQL";
}

INSTANTIATE_TEST_SUITE_P(Stores, DashboardTest,
                         ::testing::Values(server::SqlEngine::Sqlite, server::SqlEngine::Postgres),
                         EngineName);
// The alias gives TEST_P a second suite name over the same fixture class, which is what allows a
// separate, shorter list of engines.
INSTANTIATE_TEST_SUITE_P(Store, DashboardSignInTest, ::testing::Values(server::SqlEngine::Sqlite),
                         EngineName);

constexpr auto kMarch10 = std::chrono::year{2026} / 3 / 10;
constexpr auto kMarch11 = std::chrono::year{2026} / 3 / 11;

TEST_P(DashboardTest, ScansPerDayFollowTheChosenUtcOffset) {
    SeedScan("page_a", At(kMarch10, 23h + 30min));
    SeedScan("page_a", At(kMarch10, 23h + 45min));
    SeedScan("page_b", At(kMarch11, 10min));
    const Browser browser = SignIn();
    struct Case {
        const char* tz;
        int march10;
        int march11;
    };
    // tz is minutes east of UTC. The scans are at 23:30 and 23:45 on March 10 and 00:10 on March
    // 11. With 60 they become 00:30, 00:45 and 01:10, all on the 11th; with -30 they become 23:00,
    // 23:15 and 23:40, all on the 10th.
    for (const Case c : {Case{"0", 2, 1}, Case{"60", 0, 3}, Case{"-60", 3, 0}, Case{"-30", 3, 0},
                         Case{"330", 0, 3}}) {
        SCOPED_TRACE(c.tz);
        const auto overview =
            GetJson(browser, std::string("/api/overview?from=2026-03-10&to=2026-03-11&tz=") + c.tz);
        // A day without scans must still have its row with a 0, so both dates are expected in
        // every case.
        EXPECT_EQ(overview["scans_per_day"]["rows"],
                  nlohmann::json::parse("[[\"2026-03-10\", " + std::to_string(c.march10) +
                                        "], [\"2026-03-11\", " + std::to_string(c.march11) + "]]"));
        // One local day: whole UTC days and partial ones add up to the same count.
        const auto one_day =
            GetJson(browser, std::string("/api/overview?from=2026-03-11&to=2026-03-11&tz=") + c.tz);
        // Sums over pages because the table is split by marker. With tz=60 the local March 11
        // begins at 23:00 UTC on March 10, so page_a gives 2 and page_b 1, making 3. With tz=-60
        // no row is left and the sum stays 0.
        int top_pages_total = 0;
        for (const auto& row : one_day["top_pages"]["rows"]) {
            top_pages_total += row[1].get<int>();
        }
        EXPECT_EQ(top_pages_total, c.march11);
    }
}

TEST_P(DashboardTest, OverviewCountsEveryKindOfRecord) {
    const auto noon = At(kMarch11, 12h);
    SeedScan("page_a", noon);
    SeedScan("page_a", noon);
    SeedScan("page_b", noon);
    // The location differs slightly from the scans' one, yet both round to 48.1, 11.6, so the
    // videos must join the scans in one places row.
    const nlohmann::json video = {{"Model", "page_a"},
                                  {"type", "Video"},
                                  {"os", "Android"},
                                  {"lat", "48.14"},
                                  {"long", "11.58"}};
    Seed(server::RecordKind::Usage, video, noon);
    Seed(server::RecordKind::Usage, video, noon);
    // Type "markerless" is counted as a 3D view, and os "ios" must be shown as "iOS". The
    // unreadable latitude keeps the record out of places but not out of the other tables.
    Seed(server::RecordKind::Usage,
         {{"Model", "robot_3d"}, {"type", "markerless"}, {"os", "ios"}, {"lat", "x"}}, noon);
    // The three actions cover the three kinds: iscallin "0" is an opt-in form, "1" alone a
    // call-in, and "1" with a socialID a social click, whose third column names the network.
    Seed(server::RecordKind::Action,
         {{"marker_name", "page_a"}, {"iscallin", "0"}, {"email", "r@e.ad"}, {"phone", ""}}, noon);
    Seed(server::RecordKind::Action, {{"marker_name", "page_a"}, {"iscallin", "1"}}, noon);
    Seed(server::RecordKind::Action,
         {{"marker_name", "robot_3d"}, {"iscallin", "1"}, {"socialID", "facebook"}}, noon);
    Seed(server::RecordKind::SignUp, {{"email", "s@u.p"}}, noon);
    Seed(server::RecordKind::Registration, {{"email", "r@e.g"}}, noon);
    // Outside the period: counted nowhere.
    SeedScan("page_a", At(kMarch10, 12h));

    const auto overview = GetJson(SignIn(), "/api/overview?from=2026-03-11&to=2026-03-11&tz=0");
    EXPECT_EQ(overview["top_pages"]["rows"],
              nlohmann::json::parse(R"([["page_a",2],["page_b",1]])"));
    EXPECT_EQ(overview["content"]["rows"],
              nlohmann::json::parse(R"([["video plays",2],["3D views",1]])"));
    EXPECT_EQ(overview["platforms"]["rows"], nlohmann::json::parse(R"([["Android",2],["iOS",1]])"));
    EXPECT_EQ(overview["calls_to_action"]["rows"], nlohmann::json::parse(R"([
        ["page_a","call-in","",1], ["page_a","opt-in form","",1],
        ["robot_3d","social click","facebook",1]])"));
    EXPECT_EQ(overview["accounts"]["rows"][0], nlohmann::json::parse(R"(["sign-ups",1])"));
    EXPECT_EQ(overview["accounts"]["rows"][1], nlohmann::json::parse(R"(["registrations",1])"));
    // Three scans and two video reports carry a location; the model's "x" is none.
    EXPECT_EQ(overview["places"]["rows"], nlohmann::json::parse(R"([[48.1,11.6,5]])"));
    // Readers' addresses stay out of the overview.
    EXPECT_EQ(overview.dump().find("r@e.ad"), std::string::npos);
}

TEST_P(DashboardTest, MarkerPageHasItsOwnCountsAndRecentEvents) {
    SeedScan("page_a", At(kMarch11, 9h));
    SeedScan("page_b", At(kMarch11, 9h));
    Seed(server::RecordKind::Usage, {{"Model", "page_a"}, {"type", "Video"}, {"os", "ios"}},
         At(kMarch11, 9h + 1min));
    const auto page =
        GetJson(SignIn(), "/api/marker?name=page_a&from=2026-03-11&to=2026-03-11&tz=0");
    EXPECT_EQ(page["scans_per_day"]["rows"], nlohmann::json::parse(R"([["2026-03-11",1]])"));
    // Newest first: the video at 09:01 precedes the scan at 09:00. The last column holds the
    // platform, empty for a scan, and page_b's scan at the same minute must not appear.
    EXPECT_EQ(page["recent"]["rows"], nlohmann::json::parse(R"([
        ["2026-03-11T09:01:00Z","video","ios"], ["2026-03-11T09:00:00Z","scan",""]])"));
}

TEST_P(DashboardSignInTest, NothingButTheLoginPageIsServedWithoutASession) {
    struct Case {
        const char* path;
        int status;
    };
    const auto client = Client();
    // Pages a person opens answer 303, while data, exports and scripts answer 401, so that a
    // script or download gets a plain failure and not a redirect.
    for (const Case c :
         {Case{"/login", 200}, Case{"/", 303}, Case{"/marker?name=page_a", 303},
          Case{"/api/overview", 401}, Case{"/api/leads", 401}, Case{"/export/leads.csv", 401},
          Case{"/assets/dashboard.js", 401}, Case{"/assets/chart.umd.min.js", 401}}) {
        SCOPED_TRACE(c.path);
        // The cookie has the real session cookie's name with a value the server never issued, so
        // the wall must look the value up and not merely see that a cookie is present.
        const auto reply = client->Get(c.path, {{"Cookie", "lumora_dashboard=forged"}});
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body.find("page_a\","), std::string::npos);
    }
}

TEST_P(DashboardSignInTest, SessionCookieIsSecureHttpOnlyAndStrict) {
    const auto reply = PostLogin(OpenLoginForm(), kPassword);
    ASSERT_EQ(reply->status, 303);
    const std::string cookie = reply->get_header_value("Set-Cookie");
    for (const char* attribute : {"; Secure", "; HttpOnly", "; SameSite=Strict"}) {
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    }
}

TEST_P(DashboardSignInTest, FormsWithoutTheirTokenAreRefused) {
    Browser form = OpenLoginForm();
    // Keeps the valid cookie and swaps only the token for one of the same length, so the refusal
    // must come from comparing the value.
    Browser forged = form;
    forged.csrf = std::string(64, 'a');
    EXPECT_EQ(PostLogin(forged, kPassword)->status, 403);
    // The refused attempt used the form up.
    EXPECT_EQ(PostLogin(form, kPassword)->status, 403);
    Browser no_cookie = OpenLoginForm();
    no_cookie.cookies.clear();
    EXPECT_EQ(PostLogin(no_cookie, kPassword)->status, 403);

    // The same rule for a signed-in session. A logout without the token gets 403 and must leave
    // the session working, hence the 200 that follows. With the token it gets 303, and the same
    // cookie is then worth nothing.
    const Browser browser = SignIn();
    ASSERT_FALSE(browser.csrf.empty());
    EXPECT_EQ(Client()->Post("/logout", browser.cookies, httplib::Params{})->status, 403);
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 200);
    EXPECT_EQ(
        Client()->Post("/logout", browser.cookies, httplib::Params{{"csrf", browser.csrf}})->status,
        303);
    EXPECT_EQ(Client()->Get("/api/overview", browser.cookies)->status, 401);
}

// A new form is opened for each attempt because a form works only once; reusing one would give 403
// instead of 401. The last attempt uses the right password, which shows that the hold applies
// whatever the password is.
TEST_P(DashboardSignInTest, RepeatedWrongPasswordsFromOneAddressAreHeldOff) {
    for (int i = 0; i < server::DashboardSessions::kFailedLoginsAllowed; ++i) {
        EXPECT_EQ(PostLogin(OpenLoginForm(), "wrong password")->status, 401);
    }
    const auto held = PostLogin(OpenLoginForm(), kPassword);
    EXPECT_EQ(held->status, 429);
    EXPECT_NE(held->body.find("Too many failed sign-ins"), std::string::npos);
}

TEST_P(DashboardTest, LeadsExportQuotesFieldsAndDefusesFormulas) {
    Seed(server::RecordKind::Action,
         {{"marker_name", "page_a"},
          {"iscallin", "0"},
          {"email", "\"a,b\"@reader.example"},
          {"phone", "=HYPERLINK(\"x\")"},
          {"unique_id", "d1"}},
         At(kMarch11, 8h));
    const auto reply =
        Client()->Get("/export/leads.csv?from=2026-03-11&to=2026-03-11&tz=0", SignIn().cookies);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Disposition"), "attachment; filename=\"leads.csv\"");
    // The email holds quotes and a comma, so it is wrapped in quotes and its own quotes are
    // doubled. The phone starts with "=", which a spreadsheet would run as a formula; the
    // apostrophe in front makes it text, and its quotes are then doubled too. Fields without
    // special characters stay bare, and lines end in CRLF.
    EXPECT_EQ(reply->body,
              "time,marker,action,email,phone,device\r\n"
              "2026-03-11T08:00:00Z,page_a,opt-in form,\"\"\"a,b\"\"@reader.example\","
              "\"'=HYPERLINK(\"\"x\"\")\",d1\r\n");
}

TEST_P(DashboardSignInTest, MalformedPeriodsAreRefused) {
    const Browser browser = SignIn();
    // In turn: a day that does not exist, an end before its start, an offset of 45 where 30 and
    // 330 are accepted, an offset of 15 hours, a period of over 14 months, and a date in another
    // notation.
    for (const char* query : {"from=2026-02-30", "from=2026-03-11&to=2026-03-10", "tz=45", "tz=900",
                              "from=2025-01-01&to=2026-03-11", "to=11.03.2026"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Client()->Get(std::string("/api/overview?") + query, browser.cookies)->status,
                  400);
    }
}

TEST(AuthorBookTest, KeepsOnlySaltedHashesInAPrivateFile) {
    const auto dir = FreshDataDir("authors");
    std::filesystem::create_directories(dir);
    auto book = server::AuthorBook::Load(server::AuthorsFile(dir));
    EXPECT_THROW(book.Set("ada", "short"), std::invalid_argument);
    EXPECT_THROW(book.Set("two words", "long enough password"), std::invalid_argument);
    book.Set("ada", "long enough password");
    book.Save(server::AuthorsFile(dir));
    // The word struct is required, because the function stat hides the type of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(server::AuthorsFile(dir).c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(server::AuthorsFile(dir)).find("long enough password"), std::string::npos);
    // Verifies against a book read back from disk, so the check depends on what Save wrote. The
    // wrong password differs only in the case of its last letter.
    const auto loaded = server::AuthorBook::Load(server::AuthorsFile(dir));
    EXPECT_TRUE(loaded.Verify("ada", "long enough password"));
    EXPECT_FALSE(loaded.Verify("ada", "long enough passworD"));
    EXPECT_FALSE(loaded.Verify("bob", "long enough password"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test

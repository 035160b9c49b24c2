// The author's dashboard over HTTPS: counts against seeded records and the CSV export.

#include <gtest/gtest.h>

#include "tests/server/dashboard_fixture.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

INSTANTIATE_TEST_SUITE_P(Stores, DashboardTest,
                         ::testing::Values(server::SqlEngine::Sqlite, server::SqlEngine::Postgres),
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
    for (const Case c : {Case{"0", 2, 1}, Case{"60", 0, 3}, Case{"-60", 3, 0}, Case{"-30", 3, 0},
                         Case{"330", 0, 3}}) {
        SCOPED_TRACE(c.tz);
        const auto overview =
            GetJson(browser, std::string("/api/overview?from=2026-03-10&to=2026-03-11&tz=") + c.tz);
        EXPECT_EQ(overview["scans_per_day"]["rows"],
                  nlohmann::json::parse("[[\"2026-03-10\", " + std::to_string(c.march10) +
                                        "], [\"2026-03-11\", " + std::to_string(c.march11) + "]]"));
        // One local day: whole UTC days and partial ones add up to the same count.
        const auto one_day =
            GetJson(browser, std::string("/api/overview?from=2026-03-11&to=2026-03-11&tz=") + c.tz);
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
    const nlohmann::json video = {{"Model", "page_a"},
                                  {"type", "Video"},
                                  {"os", "Android"},
                                  {"lat", "48.14"},
                                  {"long", "11.58"}};
    Seed(server::RecordKind::Usage, video, noon);
    Seed(server::RecordKind::Usage, video, noon);
    Seed(server::RecordKind::Usage,
         {{"Model", "robot_3d"}, {"type", "markerless"}, {"os", "ios"}, {"lat", "x"}}, noon);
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

// The app reports "0", "0" when it has no location: such readers are counted, but no place.
TEST_P(DashboardTest, ReadersWithoutALocationAreNoPlace) {
    const auto noon = At(kMarch11, 12h);
    for (int i = 0; i < 15; ++i) {
        Seed(server::RecordKind::Scan,
             {{"marker_name", "page_a"}, {"ud_id", "d1"}, {"lat", "0"}, {"long", "0"}}, noon);
    }
    SeedScan("page_a", noon);
    Seed(server::RecordKind::Scan,
         {{"marker_name", "page_a"}, {"ud_id", "d2"}, {"lat", "0"}, {"long", "9.2"}}, noon);
    const auto overview = GetJson(SignIn(), "/api/overview?from=2026-03-11&to=2026-03-11&tz=0");
    EXPECT_EQ(overview["top_pages"]["rows"], nlohmann::json::parse(R"([["page_a",17]])"));
    EXPECT_EQ(overview["places"]["rows"], nlohmann::json::parse(R"([[0.0,9.2,1],[48.1,11.6,1]])"));
}

TEST_P(DashboardTest, MarkerPageHasItsOwnCountsAndRecentEvents) {
    SeedScan("page_a", At(kMarch11, 9h));
    SeedScan("page_b", At(kMarch11, 9h));
    Seed(server::RecordKind::Usage, {{"Model", "page_a"}, {"type", "Video"}, {"os", "ios"}},
         At(kMarch11, 9h + 1min));
    const auto page =
        GetJson(SignIn(), "/api/marker?name=page_a&from=2026-03-11&to=2026-03-11&tz=0");
    EXPECT_EQ(page["scans_per_day"]["rows"], nlohmann::json::parse(R"([["2026-03-11",1]])"));
    EXPECT_EQ(page["recent"]["rows"], nlohmann::json::parse(R"([
        ["2026-03-11T09:01:00Z","video","ios"], ["2026-03-11T09:00:00Z","scan",""]])"));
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
    EXPECT_EQ(reply->body,
              "time,marker,action,email,phone,device\r\n"
              "2026-03-11T08:00:00Z,page_a,opt-in form,\"\"\"a,b\"\"@reader.example\","
              "\"'=HYPERLINK(\"\"x\"\")\",d1\r\n");
}

}  // namespace
}  // namespace server_test

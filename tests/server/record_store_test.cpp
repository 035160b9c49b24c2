// The record store and the login sessions on both engines: the same calls, the same rows, the
// same schema version. PostgreSQL runs as a server of the test's own (tests/support).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/accounts/session_book.h"
#include "server/store/record_store.h"
#include "server/store/schema.h"
#include "tests/support/flaky_database.h"
#include "tests/support/missing_dependency.h"
#include "tests/support/postgres_server.h"
#include "tests/support/tls_test_server.h"

namespace {

using server::Database;
using server::RecordKind;

// Where one engine's databases come from; each call gives a fresh, empty one.
class Engine {
  public:
    explicit Engine(server::SqlEngine engine) : engine_(engine) {}

    // "" when the engine cannot run here (PostgreSQL programs missing).
    std::string FreshLocation() {
        // The number goes up on each call, so the names run records1.sqlite, records2.sqlite and
        // so on, and no two calls share a file. Just the path is made here; the file comes into
        // being when a database is opened on it.
        if (engine_ == server::SqlEngine::Sqlite) {
            return (dir_.Path() / ("records" + std::to_string(++count_) + ".sqlite")).string();
        }
        // The server is started on the first call that needs it and kept for later ones, so one
        // test's databases share one server. A failed start leaves the pointer null, and the next
        // call tries again.
        if (!postgres_) {
            postgres_ = test_support::PostgresServer::Start();
            if (!postgres_) {
                return "";
            }
        }
        return postgres_->CreateDatabase("records" + std::to_string(++count_));
    }

  private:
    server::SqlEngine engine_;
    // SQLite files live under this folder, so it has to outlast the databases opened in it. As a
    // member of the fixture's engine it does: a test body's locals are gone before the fixture is
    // destroyed.
    test_support::TempDir dir_;
    std::unique_ptr<test_support::PostgresServer> postgres_;
    int count_ = 0;
};

// GoogleTest builds a new fixture object for each test and engine, so no test sees another's
// folder, server or rows.
class RecordStoreTest : public ::testing::TestWithParam<server::SqlEngine> {
  protected:
    // This goes through OpenRecordsDatabase, which also brings the schema up to date. Tests that
    // need a database exactly as it lies on disk call Database::Open instead.
    std::unique_ptr<Database> Open(const std::string& location) {
        return server::OpenRecordsDatabase(location);
    }
    // A function that returns a value can't use the ASSERT macros, so an empty location is
    // recorded as a failure and still handed back to the caller.
    std::string Fresh() {
        std::string location = engine_.FreshLocation();
        if (location.empty()) {
            ADD_FAILURE() << "no location";
        }
        return location;
    }
    void SetUp() override {
        // PostgreSQL is probed before the body runs. The probe uses up a name: records1 is created
        // here and the body's first database is records2. For SQLite the left side is false and
        // nothing is made.
        if (GetParam() == server::SqlEngine::Postgres && engine_.FreshLocation().empty()) {
            LUMORA_MISSING_DEPENDENCY(test_support::PostgresServer::WhyMissing());
        }
    }

    // GetParam() can be read in a member initializer because GoogleTest sets the parameter before
    // it constructs the fixture.
    Engine engine_{GetParam()};
};

TEST_P(RecordStoreTest, RowsComeBackPerKindInOrderWithTheirValues) {
    auto database = Open(Fresh());
    EXPECT_EQ(database->Engine(), GetParam());
    server::RecordStore records(*database);
    records.Record(RecordKind::Usage, {{"Model", "robot_3d"}, {"type", "markerless"}});
    // The action sits between the two usage rows, so reading usage back shows both the filtering
    // by kind and the order of recording.
    records.Record(RecordKind::Action, {{"email", "ann@example.org"}, {"iscallin", "0"}});
    records.Record(RecordKind::Usage, {{"Model", "page_video_loop"}, {"type", "Video"}});

    const auto usage = records.Recorded(RecordKind::Usage);
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(usage[0].values["Model"], "robot_3d");
    EXPECT_EQ(usage[1].values["Model"], "page_video_loop");
    // The time itself can't be foreseen, so its length is compared with that of a sample: 20
    // characters.
    EXPECT_EQ(usage[0].at.size(), std::string("2025-06-01T12:00:00Z").size());
    EXPECT_EQ(records.Recorded(RecordKind::Action).at(0).values["email"], "ann@example.org");
    EXPECT_TRUE(records.Recorded(RecordKind::Login).empty());
}

TEST_P(RecordStoreTest, ASessionOpenedThroughOneHandleIsRenewedThroughAnother) {
    const std::string location = Fresh();
    auto first = Open(location);
    auto second = Open(location);  // another instance on the same database
    server::SessionBook opener(*first);
    server::SessionBook checker(*second);
    const std::string session = opener.Open(1001);
    EXPECT_EQ(session.size(), 64u);
    EXPECT_TRUE(checker.Renew(session, 1001));
    EXPECT_FALSE(checker.Renew(session, 1002));  // another user's id
    // An id of the right length that was never opened must fail too, even for a user who does have
    // a session.
    EXPECT_FALSE(checker.Renew(std::string(64, '0'), 1001));
    // Only the hash is stored: the id itself appears nowhere in the table.
    const auto rows = second->Query("SELECT id_sha256 FROM sessions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(std::get<std::string>(rows[0][0]), session);
}

// Scans from many handler threads at once, group-committed: each call returns with its row
// and its dashboard count kept, so a reopened database holds every one.
TEST_P(RecordStoreTest, GroupCommittedScansAreKeptWhenTheirCallReturns) {
    const std::string location = Fresh();
    constexpr int kThreads = 8;
    constexpr int kScansEach = 150;
    {
        // The inner scope closes this handle before the reopening below, so what is counted there
        // comes from the stored database and not from anything the store held in memory.
        auto database = Open(location);
        server::RecordStore records(*database);
        std::vector<std::thread> handlers;
        for (int t = 0; t < kThreads; ++t) {
            // The store is shared by reference, which holds because the threads are joined before
            // it goes. The thread number is copied, since the loop changes it while handlers run.
            handlers.emplace_back([&records, t] {
                for (int i = 0; i < kScansEach; ++i) {
                    records.RecordInGroup(RecordKind::Scan,
                                          {{"marker_name", "page_a"},
                                           {"ud_id", std::to_string(t) + "-" + std::to_string(i)}});
                }
            });
        }
        for (std::thread& handler : handlers) {
            handler.join();
        }
        // Recorded after the joins, this scan is surely the last row, so back() below has one
        // right answer. Among the threads' own scans the order is open.
        records.RecordInGroup(RecordKind::Scan, {{"marker_name", "page_b"}, {"ud_id", "last"}});
        // Another handle on the same database sees it at once: it is committed.
        auto reader = Open(location);
        EXPECT_EQ(server::RecordStore(*reader).Recorded(RecordKind::Scan).back().values["ud_id"],
                  "last");
    }
    auto again = Open(location);
    const auto scans = server::RecordStore(*again).Recorded(RecordKind::Scan);
    // 8 threads with 150 scans each, plus the last one, make 1201.
    ASSERT_EQ(scans.size(), static_cast<std::size_t>(kThreads * kScansEach + 1));
    std::int64_t counted = 0;
    // The count is spread over several rows, at least one for page_a and one for page_b, so they
    // are added up before comparing.
    for (const auto& row : again->Query("SELECT n FROM rollup_daily WHERE event = 'scan'")) {
        counted += std::get<std::int64_t>(row.at(0));
    }
    EXPECT_EQ(counted, kThreads * kScansEach + 1);
}

// Batches mix markers and places: each counter ends with its own number of scans, each
// scan is kept once with its recent event, and one thread's scans keep their order.
TEST_P(RecordStoreTest, ScansCommittedTogetherCountEachMarkerAndPlaceApart) {
    auto database = Open(Fresh());
    server::RecordStore records(*database);
    constexpr int kThreads = 6;
    constexpr int kScansEach = 130;  // past the largest statement of rows, and not a power of 2
    std::vector<std::thread> handlers;
    for (int t = 0; t < kThreads; ++t) {
        handlers.emplace_back([&records, t] {
            for (int i = 0; i < kScansEach; ++i) {
                records.RecordInGroup(RecordKind::Scan,
                                      {{"marker_name", t % 2 ? "page_odd" : "page_even"},
                                       {"ud_id", std::to_string(t) + "-" + std::to_string(i)},
                                       {"lat", t < 3 ? "48.85" : "0"},
                                       {"long", t < 3 ? "2.35" : "0"}});
            }
        });
    }
    for (std::thread& handler : handlers) {
        handler.join();
    }
    // Adds the first column over all result rows, so it serves a counter kept in several rows as
    // well as a single COUNT(*).
    const auto sum = [&](const std::string& sql) {
        std::int64_t total = 0;
        for (const auto& row : database->Query(sql)) {
            total += std::get<std::int64_t>(row.at(0));
        }
        return total;
    };
    // Three threads of 130 scans make 390, which is both one marker's share and the number of
    // scans with a known place.
    const std::int64_t half = kThreads / 2 * kScansEach;
    for (const std::string marker : {"page_odd", "page_even"}) {
        SCOPED_TRACE(marker);
        EXPECT_EQ(sum("SELECT n FROM rollup_events WHERE marker = '" + marker + "'"), half);
        EXPECT_EQ(sum("SELECT n FROM rollup_daily WHERE marker = '" + marker + "'"), half);
        EXPECT_EQ(sum("SELECT COUNT(*) FROM recent_events WHERE marker = '" + marker + "'"), half);
    }
    EXPECT_EQ(sum("SELECT n FROM rollup_series WHERE event = 'scan'"), 2 * half);
    // Only the readers who knew their place (not "0", "0") are counted at 48.9, 2.4 (tenths).
    EXPECT_EQ(sum("SELECT n FROM rollup_places WHERE lat10 = 489 AND long10 = 24"), half);
    // There is no filter here, so a scan sent with "0", "0" would show up as a surplus over 390.
    EXPECT_EQ(sum("SELECT n FROM rollup_places_daily"), half);
    // The 390 scans from one place share a single row whose counter grew.
    EXPECT_EQ(sum("SELECT COUNT(*) FROM rollup_places"), 1);

    const auto scans = records.Recorded(RecordKind::Scan);
    ASSERT_EQ(scans.size(), static_cast<std::size_t>(kThreads * kScansEach));
    // Holds, per thread, the number its next scan must carry. Threads may interleave freely: after
    // "4-16", the next row of thread 4 has to be "4-17", whatever came between.
    std::vector<int> next(kThreads, 0);
    for (const auto& scan : scans) {
        const std::string id = scan.values["ud_id"];
        const std::size_t thread = std::stoul(id.substr(0, id.find('-')));
        // Must stop the test on failure, because the value is used as an index on the next line.
        ASSERT_LT(thread, next.size());
        EXPECT_EQ(id, std::to_string(thread) + "-" + std::to_string(next[thread]++));
    }
}

// Rows go in statements of many rows: every count of rows, a whole statement's or not, comes
// back complete and in order.
TEST_P(RecordStoreTest, InsertedRowsComeBackCompleteAndInOrderWhateverTheirNumber) {
    auto database = Open(Fresh());
    database->Query("CREATE TABLE numbered (k BIGINT NOT NULL, label TEXT NOT NULL)");
    std::int64_t written = 0;
    // The sizes lie just below, at and just above 64, and 200 is three times 64 plus 8. Keys run
    // on across the rounds, so the 398 rows are numbered 0 to 397 without a gap.
    for (const int rows : {1, 2, 3, 63, 64, 65, 200}) {
        std::vector<server::SqlValue> values;
        for (int i = 0; i < rows; ++i) {
            values.emplace_back(written);
            // The increment belongs in this second value: the key above and the label must carry
            // the same number.
            values.emplace_back("row " + std::to_string(written++));
        }
        // Values are passed flat, key then label, row after row; the 2 says how many make up a
        // row.
        server::InsertRows(*database, "INSERT INTO numbered (k, label) VALUES ", 2, values);
    }
    const auto back = database->Query("SELECT k, label FROM numbered ORDER BY k");
    ASSERT_EQ(back.size(), static_cast<std::size_t>(written));
    for (std::int64_t k = 0; k < written; ++k) {
        EXPECT_EQ(std::get<std::int64_t>(back[static_cast<std::size_t>(k)].at(0)), k);
        EXPECT_EQ(std::get<std::string>(back[static_cast<std::size_t>(k)].at(1)),
                  "row " + std::to_string(k));
    }
    // One value can't fill a row of two columns, so the call is refused.
    EXPECT_THROW(server::InsertRows(*database, "INSERT INTO numbered (k, label) VALUES ", 2,
                                    {std::int64_t{1}}),
                 std::logic_error);
}

// While the database is down no scan or lead is acknowledged: each call throws the
// unavailable error the server answers 503 with; once it is back they are kept again.
TEST_P(RecordStoreTest, NothingIsAcknowledgedWhileTheDatabaseIsDown) {
    // The wrapper takes over the real database and fails calls while its flag is set, so the same
    // store object lives through the outage.
    test_support::FlakyDatabase database(Open(Fresh()));
    server::RecordStore records(database);
    database.down = true;
    EXPECT_THROW(records.RecordInGroup(RecordKind::Scan, {{"ud_id", "lost"}}),
                 server::ServiceUnavailable);
    EXPECT_THROW(records.Record(RecordKind::Action, {{"email", "a@b.c"}}),
                 server::ServiceUnavailable);
    database.down = false;
    records.RecordInGroup(RecordKind::Scan, {{"ud_id", "kept"}});
    const auto scans = records.Recorded(RecordKind::Scan);
    // Exactly one row also shows that the refused scan wasn't held back and written later along
    // with "kept".
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].values["ud_id"], "kept");
}

TEST_P(RecordStoreTest, MigrationsRunOnceAndKeepWhatWasRecorded) {
    const std::string location = Fresh();
    {
        auto database = Open(location);
        EXPECT_EQ(server::SchemaVersion(*database), server::CurrentSchemaVersion());
        server::RecordStore(*database).Record(RecordKind::SignUp, {{"name", "Ann"}});
    }
    auto again = Open(location);  // a restart migrates again: nothing to do, nothing lost
    EXPECT_EQ(server::SchemaVersion(*again), server::CurrentSchemaVersion());
    // A second row would mean that reopening had added a version beside the existing one.
    EXPECT_EQ(again->Query("SELECT version FROM schema_version").size(), 1u);
    EXPECT_EQ(server::RecordStore(*again).Recorded(RecordKind::SignUp).size(), 1u);
}

TEST_P(RecordStoreTest, ADatabaseFromANewerServerIsRefusedUntouched) {
    const std::string location = Fresh();
    {
        auto database = Open(location);
        // Raising the stored number by one is enough to make the database look as if a later
        // server had migrated it.
        database->Query("UPDATE schema_version SET version = ?1",
                        {std::int64_t{server::CurrentSchemaVersion() + 1}});
    }
    try {
        Open(location);
        // FAIL() returns from the test and throws nothing, so the handler below sees just the
        // error from opening.
        FAIL() << "a newer schema was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("newer than this server"), std::string::npos)
            << error.what();
    }
    // Opened without migration, since the normal way would throw again. The version is still one
    // above the current, so the refused opening didn't rewrite it.
    auto raw = Database::Open(location);
    EXPECT_EQ(server::SchemaVersion(*raw), server::CurrentSchemaVersion() + 1);
}

TEST_P(RecordStoreTest, ValuesAreBoundNeverPastedIntoStatements) {
    auto database = Open(Fresh());
    server::RecordStore records(*database);
    // Pasted into a statement, the quote would end the text literal and the rest would run as SQL.
    // Bound, it comes back character for character.
    const std::string hostile = "x'); DROP TABLE logins; --";
    records.Record(RecordKind::Login, {{"email", hostile}});
    EXPECT_EQ(records.Recorded(RecordKind::Login).at(0).values["email"], hostile);
    const auto rows = database->Query("SELECT ?1, ?2", {std::int64_t{-5}, std::string("a'b")});
    EXPECT_EQ(std::get<std::string>(rows.at(0).at(1)), "a'b");
}

// Runs every TEST_P above once per engine. The last argument supplies the suffix of the test
// names, which GoogleTest requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Engines, RecordStoreTest,
                         ::testing::Values(server::SqlEngine::Sqlite, server::SqlEngine::Postgres),
                         [](const auto& engine) {
                             return engine.param == server::SqlEngine::Sqlite ? "Sqlite"
                                                                              : "Postgres";
                         });

// A records file made before versions were kept is adopted: its rows stay readable.
TEST(RecordStoreSqlite, AdoptsAFileMadeBeforeVersionsWereKept) {
    test_support::TempDir dir;
    const std::string file = (dir.Path() / "records.sqlite").string();
    {
        auto old = Database::Open(file);
        // This succeeds because Database::Open creates no tables of its own; a logins table
        // already there would make the statement fail.
        old->Query(
            "CREATE TABLE logins (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)");
        old->Query("INSERT INTO logins (at, request_values) VALUES (?1, ?2)",
                   {std::string("2025-01-01T00:00:00Z"), std::string(R"({"email":"a@b.c"})")});
    }
    // Opening it the normal way must accept existing tables without a stored version, keep their
    // rows and end at the current version.
    auto database = server::OpenRecordsDatabase(file);
    server::RecordStore records(*database);
    ASSERT_EQ(records.Recorded(RecordKind::Login).size(), 1u);
    EXPECT_EQ(records.Recorded(RecordKind::Login)[0].values["email"], "a@b.c");
    EXPECT_EQ(server::SchemaVersion(*database), server::CurrentSchemaVersion());
}

}  // namespace

// The author's dashboard over a million recorded requests: the overview's queries (every
// table the overview page reads), a marker page and the leads, on the SQLite store and on a
// PostgreSQL server of the benchmark's own holding the same rows. Goal: each page's queries
// together answer in at most 200 ms on both.
//
// Seeding: through RecordStore into SQLite, then the same tables copied into PostgreSQL in
// batches (a million transactions over a socket would take the benchmark's whole budget).
// 1,000,000 records over the last 30 days, 100 markers, 50 places; half scans, 30%
// usage reports, 10% lead forms and social clicks, 10% account and token requests.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "server/dashboard/dashboard_queries.h"
#include "server/store/database.h"
#include "server/store/record_store.h"
#include "server/store/schema.h"
#include "tests/support/postgres_server.h"

namespace {

// With the draws in Seed, a million records leave about 500,000 scans, 300,000 usage reports,
// 100,000 actions and 100,000 logins and session checks together.
constexpr int kRecords = 1'000'000;
constexpr int kMarkers = 100;
constexpr int kPlaces = 50;

// The SQLite side, filled once by its constructor. `records` and `queries` are both built on
// `*database`, so it is opened before them, and its earlier declaration means it is destroyed
// after them. Nothing is timed by the benchmarks until Seed has returned.
struct SeededStore {
    // The process id keeps two runs at the same time out of each other's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lumora-bench-dashboard-" + std::to_string(::getpid()));
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::RecordStore> records;
    std::unique_ptr<server::DashboardQueries> queries;

    SeededStore() {
        // A run that ended early can leave its directory behind, and process ids are reused, so an
        // old database is cleared before a new one is opened.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        database = server::OpenRecordsDatabase((dir / "records.sqlite").string());
        // Seeding only: a million commits need not each reach the disk.
        database->Query("PRAGMA synchronous=OFF");
        records = std::make_unique<server::RecordStore>(*database);
        queries = std::make_unique<server::DashboardQueries>(*database);
        Seed();
    }
    // The destructor body runs before the members are destroyed, so the files are unlinked while
    // the database is still open. POSIX allows this and frees the space once the last handle
    // closes.
    ~SeededStore() { std::filesystem::remove_all(dir); }

    void Seed() {
        // The fixed seed repeats the same sequence of draws on each run with the same standard
        // library. Only the timestamps move, because they count from the current time.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> marker(0, kMarkers - 1);
        std::uniform_int_distribution<int> place(0, kPlaces - 1);
        // Offsets run from 0 to 2,591,999 seconds, the last second of the thirtieth day. Each
        // record draws its own, so rows are inserted out of time order.
        std::uniform_int_distribution<int> second(0, 30 * 86400 - 1);
        std::uniform_int_distribution<int> kind(0, 99);
        const auto start = std::chrono::system_clock::now() - std::chrono::days(30);
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "page_" + std::to_string(marker(random));
            // One draw sets both coordinates, which keeps the data at 50 distinct places instead
            // of 50 times 50. For example, p = 10 gives latitude 43.7 and longitude 2.3.
            const int p = place(random);
            const std::string lat = std::to_string(40.0 + p * 0.37);
            const std::string lon = std::to_string(-3.0 + p * 0.53);
            const auto at = start + std::chrono::seconds(second(random));
            // One number from 0 to 99 picks both the kind of record and its details, so each value
            // stands for about one per cent of the rows.
            const int k = kind(random);
            if (k < 50) {
                records->RecordAt(
                    server::RecordKind::Scan,
                    {{"marker_name", name}, {"ud_id", "d"}, {"lat", lat}, {"long", lon}}, at);
            } else if (k < 80) {
                // Here k is 50 to 79: 50 to 69 become "Video" and 70 to 79 "markerless", a two to
                // one split. Odd values are Android and even ones ios, so each type is shared
                // equally between the two.
                records->RecordAt(server::RecordKind::Usage,
                                  {{"Model", name},
                                   {"type", k < 70 ? "Video" : "markerless"},
                                   {"os", k % 2 ? "Android" : "ios"},
                                   {"lat", lat},
                                   {"long", lon}},
                                  at);
            } else if (k < 90) {
                // Here k is 80 to 89: 80 to 84 send iscallin "0" and 85 to 89 send "1". Only 88
                // and 89 name a social network, so the social clicks all fall among the "1" rows.
                records->RecordAt(server::RecordKind::Action,
                                  {{"marker_name", name},
                                   {"iscallin", k < 85 ? "0" : "1"},
                                   {"email", "reader@example.org"},
                                   {"socialID", k >= 88 ? "facebook" : ""}},
                                  at);
            } else {
                records->RecordAt(
                    k < 95 ? server::RecordKind::Login : server::RecordKind::SessionCheck,
                    {{"email", "reader@example.org"}}, at);
            }
        }
        // The planner's statistics are gathered after the last insert, so that they describe the
        // full tables and not empty ones.
        database->Query("ANALYZE");
        std::printf(
            "seeded %d records in %.1f s\n", kRecords,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
};

// Seeding happens on the first call and is kept for the whole process, so each benchmark and the
// PostgreSQL copy work from the same rows.
SeededStore& Store() {
    static SeededStore store;
    return store;
}

// Copies `columns` of `table` from one database into the other, 500 rows a statement.
void CopyTable(server::Database& from, server::Database& to, const std::string& table,
               const std::string& columns, size_t column_count) {
    const auto rows = from.Query("SELECT " + columns + " FROM " + table);
    // The widest table copied here has five columns, so a statement binds at most 2,500 values,
    // well under PostgreSQL's limit of 65,535 parameters.
    constexpr size_t kBatch = 500;
    // The last batch may be shorter, and an empty table sends no statement at all.
    for (size_t first = 0; first < rows.size(); first += kBatch) {
        std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES ";
        std::vector<server::SqlValue> values;
        for (size_t i = first; i < std::min(rows.size(), first + kBatch); ++i) {
            sql += i == first ? "(" : ", (";
            for (size_t c = 0; c < column_count; ++c) {
                values.push_back(rows[i][c]);
                // The number is taken after the push, so placeholders count from 1 across the
                // whole statement and match the order of `values`. Two rows of two columns give
                // "(?1, ?2), (?3, ?4)".
                sql += (c == 0 ? "?" : ", ?") + std::to_string(values.size());
            }
            sql += ")";
        }
        to.Query(sql, values);
    }
}

// Holds the PostgreSQL side, or null pointers when no server could be started. `queries` is set
// last, after the copy and ANALYZE, so a non-null `queries` means the store is ready. The server
// is declared first and therefore outlives the connection to it.
struct PostgresStore {
    std::unique_ptr<test_support::PostgresServer> server = test_support::PostgresServer::Start();
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::DashboardQueries> queries;

    PostgresStore() {
        if (!server) {
            std::printf("PostgreSQL: %s\n", test_support::PostgresServer::WhyMissing().c_str());
            return;
        }
        database = server::OpenRecordsDatabase(server->CreateDatabase("dashboard"));
        // This call seeds the SQLite store if no benchmark has done so yet.
        auto& sqlite = *Store().database;
        const auto started = std::chrono::steady_clock::now();
        for (const char* raw : {"scans", "usage_reports", "actions", "logins", "session_checks"}) {
            CopyTable(sqlite, *database, raw, "at, request_values", 2);
        }
        // The rollup tables are copied as they stand, not recomputed, so both databases answer
        // from the same aggregated rows.
        CopyTable(sqlite, *database, "rollup_events", "event, bucket, marker, detail, n", 5);
        CopyTable(sqlite, *database, "rollup_daily", "event, day, marker, detail, n", 5);
        CopyTable(sqlite, *database, "rollup_series", "event, bucket, n", 3);
        CopyTable(sqlite, *database, "rollup_places", "bucket, lat10, long10, n", 4);
        CopyTable(sqlite, *database, "rollup_places_daily", "day, lat10, long10, n", 4);
        CopyTable(sqlite, *database, "recent_events", "at, event, marker, detail", 4);
        database->Query("ANALYZE");
        std::printf(
            "copied into PostgreSQL in %.1f s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        queries = std::make_unique<server::DashboardQueries>(*database);
    }
};

// Argument 0 selects SQLite and any other value PostgreSQL. A null result means the benchmark is
// already marked as skipped, and the caller must return before using it.
server::DashboardQueries* QueriesOf(benchmark::State& state) {
    if (state.range(0) == 0) {
        return Store().queries.get();
    }
    // Built only when a PostgreSQL run is first asked for. A failed start is remembered too, so
    // later benchmarks skip without trying again.
    static PostgresStore postgres;
    if (!postgres.queries) {
        state.SkipWithError("PostgreSQL is not installed");
    }
    return postgres.queries.get();
}

server::Period LastThirtyDays() {
    return *server::Period::Parse("", "", "60", std::chrono::system_clock::now());
}

// One iteration runs all seven queries, so the reported time is the sum for the page, the figure
// to hold against the 200 ms goal.
void BM_OverviewQueries(benchmark::State& state) {
    server::DashboardQueries* found = QueriesOf(state);
    if (found == nullptr) {
        return;
    }
    auto& queries = *found;
    // The period is fixed before the loop, so the iterations all ask for the same span and parsing
    // it is not timed.
    const auto period = LastThirtyDays();
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries.ScansPerDay(period));
        benchmark::DoNotOptimize(queries.TopPages(period, 10));
        benchmark::DoNotOptimize(queries.ContentViews(period));
        benchmark::DoNotOptimize(queries.Platforms(period));
        benchmark::DoNotOptimize(queries.CallsToAction(period));
        benchmark::DoNotOptimize(queries.Accounts(period));
        benchmark::DoNotOptimize(queries.Places(period, 50));
    }
}
BENCHMARK(BM_OverviewQueries)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Seeding names markers page_0 to page_99, so page_7 exists and owns roughly 9,000 of the 900,000
// records that carry a marker name.
void BM_MarkerPageQueries(benchmark::State& state) {
    server::DashboardQueries* found = QueriesOf(state);
    if (found == nullptr) {
        return;
    }
    auto& queries = *found;
    const auto period = LastThirtyDays();
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries.ScansPerDay(period, "page_7"));
        benchmark::DoNotOptimize(queries.ContentViews(period, "page_7"));
        benchmark::DoNotOptimize(queries.Platforms(period, "page_7"));
        benchmark::DoNotOptimize(queries.CallsToAction(period, "page_7"));
        benchmark::DoNotOptimize(queries.RecentEvents("page_7", 50));
    }
}
BENCHMARK(BM_MarkerPageQueries)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// About 100,000 action records carry an email, so this query has far more candidates than the 500
// it asks for.
void BM_LeadsPage(benchmark::State& state) {
    server::DashboardQueries* found = QueriesOf(state);
    if (found == nullptr) {
        return;
    }
    auto& queries = *found;
    const auto period = LastThirtyDays();
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries.Leads(period, 500));
    }
}
BENCHMARK(BM_LeadsPage)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

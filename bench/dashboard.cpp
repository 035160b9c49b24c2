// The author's dashboard over a million recorded requests: the overview's queries (every
// table the overview page reads) and a marker page, on the SQLite store. Goal: each page's
// queries together answer in at most 200 ms.
//
// Seeding: 1,000,000 records over the last 30 days, 100 markers, 50 places; half scans, 30%
// usage reports, 10% lead forms and social clicks, 10% account and token requests.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "server/dashboard/dashboard_queries.h"
#include "server/database.h"
#include "server/record_store.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kMarkers = 100;
constexpr int kPlaces = 50;

struct SeededStore {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lumora-bench-dashboard-" + std::to_string(::getpid()));
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::RecordStore> records;
    std::unique_ptr<server::DashboardQueries> queries;

    SeededStore() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        database = std::make_unique<server::Database>(dir / "records.sqlite");
        records = std::make_unique<server::RecordStore>(*database);
        queries = std::make_unique<server::DashboardQueries>(*database);
        Seed();
    }
    ~SeededStore() { std::filesystem::remove_all(dir); }

    void Seed() {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> marker(0, kMarkers - 1);
        std::uniform_int_distribution<int> place(0, kPlaces - 1);
        std::uniform_int_distribution<int> second(0, 30 * 86400 - 1);
        std::uniform_int_distribution<int> kind(0, 99);
        const auto start = std::chrono::system_clock::now() - std::chrono::days(30);
        const auto started = std::chrono::steady_clock::now();
        database->ExecuteFixed("BEGIN");
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "page_" + std::to_string(marker(random));
            const int p = place(random);
            const std::string lat = std::to_string(40.0 + p * 0.37);
            const std::string lon = std::to_string(-3.0 + p * 0.53);
            const auto at = start + std::chrono::seconds(second(random));
            const int k = kind(random);
            if (k < 50) {
                records->RecordAt(
                    server::RecordKind::Scan,
                    {{"marker_name", name}, {"ud_id", "d"}, {"lat", lat}, {"long", lon}}, at);
            } else if (k < 80) {
                records->RecordAt(server::RecordKind::Usage,
                                  {{"Model", name},
                                   {"type", k < 70 ? "Video" : "markerless"},
                                   {"os", k % 2 ? "Android" : "ios"},
                                   {"lat", lat},
                                   {"long", lon}},
                                  at);
            } else if (k < 90) {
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
            if (i % 100000 == 99999) {
                database->ExecuteFixed("COMMIT");
                database->ExecuteFixed("BEGIN");
            }
        }
        database->ExecuteFixed("COMMIT");
        database->ExecuteFixed("ANALYZE");
        std::printf(
            "seeded %d records in %.1f s\n", kRecords,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
};

SeededStore& Store() {
    static SeededStore store;
    return store;
}

server::Period LastThirtyDays() {
    return *server::Period::Parse("", "", "60", std::chrono::system_clock::now());
}

void BM_OverviewQueries(benchmark::State& state) {
    auto& queries = *Store().queries;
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
BENCHMARK(BM_OverviewQueries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MarkerPageQueries(benchmark::State& state) {
    auto& queries = *Store().queries;
    const auto period = LastThirtyDays();
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries.ScansPerDay(period, "page_7"));
        benchmark::DoNotOptimize(queries.ContentViews(period, "page_7"));
        benchmark::DoNotOptimize(queries.Platforms(period, "page_7"));
        benchmark::DoNotOptimize(queries.CallsToAction(period, "page_7"));
        benchmark::DoNotOptimize(queries.RecentEvents("page_7", 50));
    }
}
BENCHMARK(BM_MarkerPageQueries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LeadsPage(benchmark::State& state) {
    auto& queries = *Store().queries;
    const auto period = LastThirtyDays();
    for (auto _ : state) {
        benchmark::DoNotOptimize(queries.Leads(period, 500));
    }
}
BENCHMARK(BM_LeadsPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

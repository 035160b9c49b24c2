// The scan records behind the scanner's marker-info request, alone: scans per second that
// RecordStore::RecordInGroup keeps (each call returns once its row is safe) from 1, 16
// and 64 request threads at once, on an SQLite file (WAL, synchronous=NORMAL, the server's own
// settings) committed by group commit and through the scan journal (the server's way on its
// own file), and on a PostgreSQL server of the benchmark's own, with the mean
// latency of one call (the time per iteration). This is the ceiling the records put on
// marker info, with no TLS or HTTP in front of it.
//   build/release/bench/bench_record_store [--benchmark_min_time=2]
// PostgreSQL comes from Debian (scripts/setup); without it the run fails, naming it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/store/database.h"
#include "server/store/record_store.h"
#include "server/store/schema.h"
#include "tests/support/postgres_server.h"

namespace {

struct Store {
    std::unique_ptr<server::Database> database;
    std::unique_ptr<server::RecordStore> records;
};

std::filesystem::path SqliteFolder() {
    return std::filesystem::temp_directory_path() /
           ("lumora-bench-records-" + std::to_string(::getpid()));
}

Store& Sqlite() {
    static Store store = [] {
        std::filesystem::remove_all(SqliteFolder());
        std::filesystem::create_directories(SqliteFolder());
        Store made;
        made.database = server::OpenRecordsDatabase((SqliteFolder() / "records.sqlite").string());
        made.records = std::make_unique<server::RecordStore>(*made.database);
        return made;
    }();
    return store;
}

// The server's own way on its SQLite file: scans journaled, moved into the file in batches.
Store& SqliteJournaled() {
    static Store store = [] {
        Store made;
        made.database = server::OpenRecordsDatabase((SqliteFolder() / "journaled.sqlite").string());
        made.records =
            std::make_unique<server::RecordStore>(*made.database, SqliteFolder() / "scans.journal");
        return made;
    }();
    return store;
}

test_support::PostgresServer* Postgres() {
    static std::unique_ptr<test_support::PostgresServer> server =
        test_support::PostgresServer::Start();
    return server.get();
}

Store& PostgresStore() {
    static Store store = [] {
        Store made;
        made.database = server::OpenRecordsDatabase(Postgres()->CreateDatabase("records"));
        made.records = std::make_unique<server::RecordStore>(*made.database);
        return made;
    }();
    return store;
}

std::int64_t Scans(server::Database& database) {
    return std::get<std::int64_t>(database.Query("SELECT COUNT(*) FROM scans").at(0).at(0));
}

void RecordScans(benchmark::State& state, Store& store) {
    const nlohmann::json scan = {{"marker_name", "robot_3d"},
                                 {"ud_id", "bench-" + std::to_string(state.thread_index())},
                                 {"rebrand_id", "Lumora"},
                                 {"lat", "48.85"},
                                 {"long", "2.35"}};
    for (auto _ : state) {
        store.records->RecordInGroup(server::RecordKind::Scan, scan);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ScansSqlite(benchmark::State& state) {
    RecordScans(state, Sqlite());
}

void BM_ScansSqliteJournaled(benchmark::State& state) {
    RecordScans(state, SqliteJournaled());
}

void BM_ScansPostgres(benchmark::State& state) {
    if (!Postgres()) {
        state.SkipWithError(test_support::PostgresServer::WhyMissing().c_str());
        return;
    }
    RecordScans(state, PostgresStore());
}

BENCHMARK(BM_ScansSqlite)->Threads(1)->Threads(16)->Threads(64)->UseRealTime();
BENCHMARK(BM_ScansSqliteJournaled)->Threads(1)->Threads(16)->Threads(64)->UseRealTime();
BENCHMARK(BM_ScansPostgres)->Threads(1)->Threads(16)->Threads(64)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const std::int64_t kept = Scans(*Sqlite().database);
    std::printf("SQLite kept %lld scans\n", static_cast<long long>(kept));
    SqliteJournaled().records->Flush();
    std::printf("SQLite with the journal kept %lld scans\n",
                static_cast<long long>(Scans(*SqliteJournaled().database)));
    benchmark::Shutdown();
    std::filesystem::remove_all(SqliteFolder());
    return 0;
}

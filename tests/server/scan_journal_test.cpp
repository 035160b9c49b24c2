// Scans kept through the scan journal (the server's own SQLite file): acknowledged once
// journaled, in the database within a moment, and never lost or kept twice across a kill, a
// torn last line or an outage of the database.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/store/record_store.h"
#include "server/store/schema.h"
#include "tests/support/flaky_database.h"
#include "tests/support/tls_test_server.h"

namespace {

using server::Database;
using server::RecordKind;

std::int64_t ScansCounted(Database& database) {
    std::int64_t counted = 0;
    for (const auto& row : database.Query("SELECT n FROM rollup_daily WHERE event = 'scan'")) {
        counted += std::get<std::int64_t>(row.at(0));
    }
    return counted;
}

std::vector<std::string> DeviceIds(server::RecordStore& records) {
    std::vector<std::string> ids;
    for (const auto& row : records.Recorded(RecordKind::Scan)) {
        ids.push_back(row.values.value("ud_id", ""));
    }
    return ids;
}

class ScanJournalTest : public ::testing::Test {
  protected:
    std::string Location() const { return (dir_.Path() / "records.sqlite").string(); }
    std::filesystem::path Journal() const { return dir_.Path() / "scans.journal"; }
    test_support::TempDir dir_;
};

// A server killed under load (no destructor runs) loses none of the scans it acknowledged:
// the next start moves what was only in the journal, and each scan is kept and counted once.
TEST_F(ScanJournalTest, AKilledServerLosesNoAcknowledgedScan) {
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(acknowledged[0]);
        auto database = server::OpenRecordsDatabase(Location());
        auto* records = new server::RecordStore(*database, Journal());  // never destroyed
        std::atomic<int> done{0};
        std::vector<std::thread> handlers;
        for (int t = 0; t < 4; ++t) {
            handlers.emplace_back([&, t] {
                for (int i = 0; i < 300; ++i) {
                    records->RecordInGroup(
                        RecordKind::Scan, {{"marker_name", "page_a"},
                                           {"ud_id", std::to_string(t) + "-" + std::to_string(i)}});
                    ++done;
                }
            });
        }
        for (auto& handler : handlers) {
            handler.join();
        }
        const int count = done;
        [[maybe_unused]] const auto wrote = ::write(acknowledged[1], &count, sizeof count);
        ::_exit(0);  // as a kill: the mover's last batch may not have reached the database
    }
    ::close(acknowledged[1]);
    int count = 0;
    ASSERT_EQ(::read(acknowledged[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
    ::close(acknowledged[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(count, 1200);

    auto database = server::OpenRecordsDatabase(Location());
    server::RecordStore records(*database, Journal());
    const auto ids = DeviceIds(records);
    ASSERT_EQ(ids.size(), 1200u);
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a scan kept twice";
    EXPECT_EQ(ScansCounted(*database), 1200);
}

// What a crash can leave: lines already moved (the crash came between the move and the
// journal's rewrite) are not kept again, and a last line cut short was never acknowledged.
TEST_F(ScanJournalTest, ARestartMovesOnlyTheWholeLinesTheDatabaseLacks) {
    std::string id;
    {
        auto database = server::OpenRecordsDatabase(Location());
        server::RecordStore records(*database, Journal());
        records.RecordInGroup(RecordKind::Scan, {{"ud_id", "one"}});
        records.RecordInGroup(RecordKind::Scan, {{"ud_id", "two"}});
        records.Flush();
    }
    std::string text;
    {
        std::ifstream in(Journal());
        std::getline(in, text);
    }
    ASSERT_EQ(text.rfind("lumora-scan-journal ", 0), 0u) << text;
    {
        std::ofstream out(Journal(), std::ios::app);
        out << "2 1767225600000 {\"ud_id\":\"two\"}\n"    // moved already
            << "3 1767225600000 {\"ud_id\":\"three\"}\n"  // not yet
            << "4 1767225600000 {\"ud_id\":\"fo";         // torn: never acknowledged
    }
    auto database = server::OpenRecordsDatabase(Location());
    {
        server::RecordStore records(*database, Journal());
        EXPECT_EQ(DeviceIds(records), (std::vector<std::string>{"one", "two", "three"}));
        // Numbering goes on after the last whole line; the torn one is gone for good.
        records.RecordInGroup(RecordKind::Scan, {{"ud_id", "five"}});
        EXPECT_EQ(DeviceIds(records).back(), "five");
    }
    server::RecordStore again(*database, Journal());
    EXPECT_EQ(DeviceIds(again), (std::vector<std::string>{"one", "two", "three", "five"}));
    EXPECT_EQ(ScansCounted(*database), 4);
}

// The scans journaled before the mover found the database down are kept once it is back;
// from the refused move on, new scans are refused (503) until a move succeeds again.
TEST_F(ScanJournalTest, AnOutageRefusesNewScansAndKeepsTheJournaledOnes) {
    test_support::FlakyDatabase database(server::OpenRecordsDatabase(Location()), "disk I/O error");
    server::RecordStore records(database, Journal());
    database.down = true;
    records.RecordInGroup(RecordKind::Scan, {{"ud_id", "journaled"}});
    records.Flush();  // the move is refused
    EXPECT_THROW(records.RecordInGroup(RecordKind::Scan, {{"ud_id", "refused"}}),
                 server::ServiceUnavailable);
    database.down = false;
    records.Flush();
    records.RecordInGroup(RecordKind::Scan, {{"ud_id", "kept"}});
    EXPECT_EQ(DeviceIds(records), (std::vector<std::string>{"journaled", "kept"}));
}

// The journal is started again once it grows past its size, keeping only what is not moved:
// a long-running server's journal stays small and nothing in it is lost.
TEST_F(ScanJournalTest, TheJournalStaysSmallUnderALongLoad) {
    auto database = server::OpenRecordsDatabase(Location());
    server::RecordStore records(*database, Journal());
    const std::string padding(2000, 'x');
    constexpr int kScans = 6000;  // about 12 MB of lines, past kJournalBytes
    for (int i = 0; i < kScans; ++i) {
        records.RecordInGroup(RecordKind::Scan,
                              {{"ud_id", std::to_string(i)}, {"padding", padding}});
    }
    records.Flush();
    records.RecordInGroup(RecordKind::Scan, {{"ud_id", "last"}});
    records.Flush();
    EXPECT_LT(std::filesystem::file_size(Journal()), server::RecordStore::kJournalBytes);
    EXPECT_EQ(records.Recorded(RecordKind::Scan).size(), static_cast<std::size_t>(kScans + 1));
}

// Two servers on one data folder would number their lines over each other's: the second is
// refused the journal (the server then commits its scans one at a time) until the first ends.
TEST_F(ScanJournalTest, OneJournalServesOneServerAtATime) {
    auto database = server::OpenRecordsDatabase(Location());
    {
        server::RecordStore first(*database, Journal());
        EXPECT_THROW(server::RecordStore(*database, Journal()), std::runtime_error);
    }
    server::RecordStore after_the_first(*database, Journal());
    after_the_first.RecordInGroup(RecordKind::Scan, {{"ud_id", "one"}});
    EXPECT_EQ(DeviceIds(after_the_first), std::vector<std::string>{"one"});
}

}  // namespace

#pragma once
// What the tenant's server remembers of the requests it was sent: one table per kind, each
// row the request's query or form values as a JSON object and the time it arrived (UTC,
// ISO 8601), on whichever engine the Database is (server/store/schema.h makes the tables).
// Readers (tests, reports) get the rows back through Recorded.
//
// Scans, the marker-info hot path, are kept one of two ways; neither answers a scan before it
// is safe, and a failing store throws ServiceUnavailable (server/store/database.h), so the
// request is answered 503 and nothing it asked to keep is acknowledged:
//   - with a scan journal (the server's own SQLite file): RecordInGroup appends the scan to the
//     journal (server/store/scan_journal.h) with one write and returns; a mover thread puts
//     the journal's scans into the database every kMoveEvery in one transaction, with how far
//     it got, and a restart moves what a crash left. While the database refuses the mover's
//     transaction, new scans are refused (the journaled ones are moved once it is back);
//   - without one (PostgreSQL, shared by several instances: a scan is kept only once it is in
//     the shared database): group commit. RecordInGroup hands its row over without a lock;
//     the request that finds no commit under way puts every row handed so far into one
//     transaction (at most kBatchRows) and commits it for all of them, and each waiting request
//     returns once the transaction holding its row has committed. While one batch commits the
//     next one gathers, so the rows per transaction grow with the load.
// Everything else (a lead, a login) goes through Record, written before the reply.
//
// Not for: passwords or session ids; callers pass only the values worth keeping.
//
// Thread-safe: the server's handlers record from many threads.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/net/handoff_stack.h"
#include "server/store/database.h"
#include "server/store/scan_journal.h"

namespace server {

enum class RecordKind {
    Scan,          // "get-marker-info.php": a page was recognised and its content asked for
    Usage,         // "registerUser.php": a video or model was shown
    Action,        // "action.php": a lead form or a social click
    DeviceToken,   // "set-device-token.php"
    SignUp,        // "signupTest.php"
    Registration,  // "registerLumora.php"
    Login,         // account service "userLogin"
    SessionCheck,  // account service "checkUserSession"
};

struct RecordedRow {
    std::string at;         // e.g. "2025-06-01T12:00:00Z"
    nlohmann::json values;  // the recorded object
};

class RecordStore {
  public:
    static constexpr std::size_t kBatchRows = 512;
    // A waiting request looks whether its row still waits for a committer this often.
    static constexpr std::chrono::microseconds kTakeOverAfter{500};
    // Batches one committing request writes for the others before it goes back to its own.
    static constexpr int kRoundsPerCommitter = 4;

    // How often the mover puts journaled scans into the database, and after a refused
    // transaction, how often it tries again.
    static constexpr std::chrono::milliseconds kMoveEvery{10};
    static constexpr std::chrono::milliseconds kRetryEvery{100};
    // The journal is started again (keeping what is not moved yet) past this size.
    static constexpr std::uint64_t kJournalBytes = 8u << 20;

    // `database` is migrated (OpenRecordsDatabase) and outlives the store. With
    // `scan_journal` (a file path), scans are journaled; the journal is read, and what it holds
    // that the database lacks is moved, first. Throws std::runtime_error when the journal
    // cannot be opened.
    explicit RecordStore(Database& database, std::filesystem::path scan_journal = {});
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Keeps the values, and counts them for the author's dashboard (server/dashboard/
    // usage_rollup.h), in one transaction.
    void Record(RecordKind kind, const nlohmann::json& values);
    // The same, as if it arrived at `at` (seeding tests and benchmarks).
    void RecordAt(RecordKind kind, const nlohmann::json& values,
                  std::chrono::system_clock::time_point at);

    // The same, in one transaction with the rows other requests hand meanwhile (group
    // commit): returns once that transaction committed. The row keeps the time it was handed.
    void RecordInGroup(RecordKind kind, const nlohmann::json& values);

    // Rows of one kind, oldest first (scans: every one acknowledged so far).
    std::vector<RecordedRow> Recorded(RecordKind kind);
    // Returns once every scan acknowledged so far is in the database, or a try to move them
    // has failed since the call. Nothing to do without a journal.
    void Flush();

  private:
    // A row made ready on the request's own thread, so that the committing thread only runs
    // statements (defined with the store).
    struct Handed;
    struct Waiting;
    using Node = HandoffStack<Waiting>::Node;
    // `rows` and their dashboard counters, inside the caller's transaction: each table's rows
    // in statements of many rows, each counter written once.
    static void InsertAll(SqlRunner& runner, const std::vector<const Handed*>& rows);
    // The rows from `first` on (at most kBatchRows) in one transaction; answers their callers.
    // Returns the first row of the next batch.
    Node* WriteBatch(Node* first);

    void RecordJournaled(Handed row);
    void ReadJournal();
    void RunMover();
    // In one transaction: `rows` and the journal's progress up to the last of them.
    void Move(const std::vector<Handed>& rows);
    void RewriteJournal();

    Database& database_;
    HandoffStack<Waiting> handed_;
    std::mutex committing_;  // taken only with try_lock: the one request committing now

    // Journal mode; journal_mutex_ guards the journal and everything below it.
    std::unique_ptr<ScanJournal> journal_;
    std::mutex journal_mutex_;
    std::condition_variable mover_wake_;
    std::condition_variable moved_;
    std::vector<Handed> unmoved_;  // journaled, not yet taken by the mover, oldest first
    std::int64_t last_seq_ = 0;    // of the last scan journaled
    std::int64_t moved_seq_ = 0;   // of the last scan in the database
    std::uint64_t failures_ = 0;   // moves the database refused
    std::string failure_;          // why the last one was refused; "" once one succeeds
    bool flush_wanted_ = false;
    bool closing_ = false;
    std::thread mover_;
};

}  // namespace server

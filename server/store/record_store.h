#pragma once
// What the tenant's server remembers of the requests it was sent: one table per kind, each
// row the request's query or form values as a JSON object and the time it arrived (UTC,
// ISO 8601), on whichever engine the Database is (server/store/schema.h makes the tables).
// Readers (tests, reports) get the rows back through Recorded.
//
// Scans, the marker-info hot path, are written with group commit: RecordInGroup hands its row
// over without a lock; the request that finds no commit under way puts every row handed so
// far into one transaction (at most kBatchRows) and commits it for all of them, and each
// waiting request returns once the transaction holding its row has committed, so a scan is
// answered only when it is kept. While one batch commits the next one gathers, so the rows per
// transaction grow with the load and a lone scan costs one commit on its own thread. Everything
// else (a lead, a login) goes through Record, written before the reply. A failing database throws
// ServiceUnavailable from both (server/store/ database.h): the request is answered 503 and nothing
// it asked to keep is acknowledged.
//
// Not for: passwords or session ids; callers pass only the values worth keeping.
//
// Thread-safe: the server's handlers record from many threads.

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "server/net/handoff_stack.h"
#include "server/store/database.h"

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

    // `database` is migrated (OpenRecordsDatabase) and outlives the store.
    explicit RecordStore(Database& database);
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

    // Rows of one kind, oldest first.
    std::vector<RecordedRow> Recorded(RecordKind kind);

  private:
    // A row made ready on the request's own thread, so that the committing thread only runs
    // statements (defined with the store).
    struct Handed;
    using Node = HandoffStack<Handed>::Node;
    // `rows` and their dashboard counters, inside the caller's transaction: each table's rows
    // in statements of many rows, each counter written once.
    static void InsertAll(SqlRunner& runner, const std::vector<const Handed*>& rows);
    // The rows from `first` on (at most kBatchRows) in one transaction; answers their callers.
    // Returns the first row of the next batch.
    Node* WriteBatch(Node* first);

    Database& database_;
    HandoffStack<Handed> handed_;
    std::mutex committing_;  // taken only with try_lock: the one request committing now
};

}  // namespace server

#pragma once
// What the tenant's server remembers of the requests it was sent: one table per kind, each
// row the request's query or form values as a JSON object and the time it arrived (UTC,
// ISO 8601), on whichever engine the Database is (server/store/schema.h makes the tables).
// Readers (tests, reports) get the rows back through Recorded.
//
// Scans, the marker-info hot path, are written in batches: RecordSoon queues a row and a writer
// thread puts everything queued into one transaction kBatchWait after the first of them (or at
// once when kBatchRows wait). Recorded and Flush write what waits first, and the store's end
// writes the rest, so a stopped server loses none. Everything a reply depends on (a lead, a
// login) goes through Record, written before the reply.
//
// Not for: passwords or session ids; callers pass only the values worth keeping.
//
// Thread-safe: the server's handlers record from many threads.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    static constexpr std::chrono::milliseconds kBatchWait{100};
    static constexpr std::size_t kBatchRows = 512;
    // More than this waiting (the database failing for long): RecordSoon writes at once, and
    // throws as Record does.
    static constexpr std::size_t kMaxQueued = 65536;

    // `database` is migrated (OpenRecordsDatabase) and outlives the store.
    explicit RecordStore(Database& database);
    // Writes what is still queued (a failure then is written to stderr: nothing else is left
    // to tell).
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Keeps the values, and counts them for the author's dashboard (server/dashboard/
    // usage_rollup.h), in one transaction.
    void Record(RecordKind kind, const nlohmann::json& values);
    // The same, as if it arrived at `at` (seeding tests and benchmarks).
    void RecordAt(RecordKind kind, const nlohmann::json& values,
                  std::chrono::system_clock::time_point at);

    // The same, written with the other rows queued within kBatchWait: for requests whose reply
    // does not depend on the row (scans). The row keeps the time it was queued.
    void RecordSoon(RecordKind kind, const nlohmann::json& values);
    // Writes every queued row now (and waits for a batch being written): takes the queue and
    // writes it, under write_mutex_. Throws when the database does; the rows then stay queued,
    // in front of any queued since.
    void Flush();

    // Rows of one kind, oldest first (queued rows included).
    std::vector<RecordedRow> Recorded(RecordKind kind);

  private:
    struct Queued {
        RecordKind kind;
        nlohmann::json values;
        std::chrono::system_clock::time_point at;
    };
    // Each queued row's INSERT and counters, all in one transaction.
    void WriteBatch(const std::vector<Queued>& batch);
    void RunWriter();

    Database& database_;
    std::mutex write_mutex_;  // one batch at a time; taken before queue_mutex_
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::vector<Queued> queued_;
    bool closing_ = false;
    std::thread writer_;
};

}  // namespace server

// The embedded engine: one SQLite file in WAL mode, one connection, statements one at a time,
// each prepared once and kept with the connection.

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server/store/database.h"

namespace server {

namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void Bind(sqlite3* db, sqlite3_stmt* statement, int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                               SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) {
        Fail(db, "binding a value");
    }
}

SqlValue Column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(statement, index)};
        case SQLITE_NULL:
            return std::monostate{};
        default: {
            const auto* text = sqlite3_column_text(statement, index);
            const int size = sqlite3_column_bytes(statement, index);
            return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        }
    }
}

class SqliteDatabase final : public Database {
  public:
    explicit SqliteDatabase(const std::string& file) {
        // Push tokens, e-mail addresses and phone numbers: readable by the server's owner
        // only, also a file an earlier version left readable by all.
        const int created = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (created >= 0)
            close(created);
        chmod(file.c_str(), 0600);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open " + file + ": " + message);
        }
        sqlite3_busy_timeout(db_, 5000);
        RunLocked("PRAGMA journal_mode=WAL", {});
        // A commit is in the log file when it returns, so it survives the server being killed;
        // the log reaches the disk at checkpoints, not at every commit (an operating-system
        // crash may lose the last commits, never corrupt the file).
        RunLocked("PRAGMA synchronous=NORMAL", {});
        // Copying the log back into the file (and its fsync) happens on a thread and a
        // connection of its own, not inside a request's commit.
        RunLocked("PRAGMA wal_autocheckpoint=0", {});
        if (sqlite3_open_v2(file.c_str(), &checkpointer_, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(checkpointer_, 1000);
            checkpoints_ = std::thread([this] { RunCheckpoints(); });
        } else {
            sqlite3_close(checkpointer_);
            checkpointer_ = nullptr;
            RunLocked("PRAGMA wal_autocheckpoint=1000", {});
        }
    }
    ~SqliteDatabase() override {
        if (checkpoints_.joinable()) {
            {
                std::lock_guard lock(checkpoint_mutex_);
                closing_ = true;
            }
            checkpoint_wake_.notify_all();
            checkpoints_.join();
        }
        sqlite3_close(checkpointer_);
        prepared_.clear();
        sqlite3_close(db_);
    }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    SqlEngine Engine() const override { return SqlEngine::Sqlite; }

    std::vector<SqlRow> Query(const std::string& sql,
                              const std::vector<SqlValue>& values) override {
        std::lock_guard lock(mutex_);
        return RunLocked(sql, values);
    }

    // One writer at a time already: a transaction of the file is exclusive.
    void InOneTransaction(const std::function<void(SqlRunner&)>& work) override {
        Exclusively(work);
    }

    void Exclusively(const std::function<void(SqlRunner&)>& work) override {
        // The connection's lock is held throughout, so no other thread's statement slips into
        // the transaction; BEGIN IMMEDIATE keeps other processes' writers out.
        class Locked final : public SqlRunner {
          public:
            explicit Locked(SqliteDatabase& owner) : owner_(owner) {}
            std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& values) override {
                return owner_.RunLocked(sql, values);
            }

          private:
            SqliteDatabase& owner_;
        };
        std::lock_guard lock(mutex_);
        RunLocked("BEGIN IMMEDIATE", {});
        try {
            Locked runner(*this);
            work(runner);
            RunLocked("COMMIT", {});
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

  private:
    void RunCheckpoints() {
        std::unique_lock lock(checkpoint_mutex_);
        while (!checkpoint_wake_.wait_for(lock, kCheckpointEvery, [this] { return closing_; })) {
            lock.unlock();
            // Passive: copies what no reader still needs, never waits for the writer.
            sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            lock.lock();
        }
    }

    // The statement of `sql`, reset, prepared at its first use.
    sqlite3_stmt* PreparedLocked(const std::string& sql) {
        if (const auto found = prepared_.find(sql); found != prepared_.end()) {
            sqlite3_reset(found->second.get());
            sqlite3_clear_bindings(found->second.get());
            return found->second.get();
        }
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
            SQLITE_OK) {
            Fail(db_, "preparing a statement");
        }
        Statement statement(raw);
        if (prepared_.size() >= kMaxPrepared) {
            prepared_.clear();  // statements are the server's own texts: this is a safety net
        }
        return prepared_.emplace(sql, std::move(statement)).first->second.get();
    }

    std::vector<SqlRow> RunLocked(const std::string& sql, const std::vector<SqlValue>& values) {
        sqlite3_stmt* raw = PreparedLocked(sql);
        // Reset after use, so it holds no read snapshot or lock between uses.
        const auto reset = [](sqlite3_stmt* statement) { sqlite3_reset(statement); };
        const std::unique_ptr<sqlite3_stmt, decltype(reset)> in_use(raw, reset);
        for (size_t i = 0; i < values.size(); ++i) {
            Bind(db_, raw, static_cast<int>(i + 1), values[i]);
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                Fail(db_, "running a statement");
            }
            SqlRow row;
            const int columns = sqlite3_column_count(raw);
            for (int c = 0; c < columns; ++c) {
                row.push_back(Column(raw, c));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    static constexpr std::size_t kMaxPrepared = 256;
    static constexpr std::chrono::milliseconds kCheckpointEvery{250};

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::map<std::string, Statement, std::less<>> prepared_;  // finalized before db_ closes
    sqlite3* checkpointer_ = nullptr;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wake_;
    bool closing_ = false;
    std::thread checkpoints_;
};

}  // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& file) {
    return std::make_unique<SqliteDatabase>(file);
}

}  // namespace server

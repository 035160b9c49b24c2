#pragma once
// A small, thread-safe handle on the server's SQLite file: the recorded requests and the
// login sessions live in it. Every statement is prepared and its values bound, so nothing a
// client sends can change what a statement does. The server's worker threads share one
// Database; each call holds its lock for the whole statement.
//
// Not for: schema knowledge (RecordStore and SessionBook own their tables).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace server {

// A bound value or a column value: text, a 64-bit integer, or SQL NULL.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

class Database {
  public:
    // Opens (creating when needed) the database file; throws std::runtime_error on failure.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a fixed statement with no values (schema set-up).
    void ExecuteFixed(const std::string& sql);

    // Runs one prepared statement with `values` bound to ?1, ?2, ... and returns its rows.
    std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& values = {});

  private:
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace server

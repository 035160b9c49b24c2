#pragma once
// The store behind everything the server records (requests, login sessions), with one
// interface over two engines: an SQLite file (the embedded default) and a PostgreSQL server
// reached through libpq, which several server instances can share.
//
//   auto database = server::Database::Open("postgresql://lumora@db.internal/lumora");
//   auto database = server::Database::Open("/var/lib/lumora/records.sqlite");
//   database->Query("SELECT at FROM logins WHERE id = ?1", {std::int64_t{7}});
//
// Statements are written once for both engines: values are bound to ?1, ?2, ... (never
// pasted into the text), so nothing a client sends can change what a statement does. Only
// the column types both engines share are used: BIGINT, TEXT, and the row id that
// SqlDialect::kRowId names. Thread-safe: the server's worker threads share one Database.
//
// Not for: schema knowledge (server/store/schema.h migrates; RecordStore and SessionBook query).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

// Thrown when the records cannot be written now (the database is down or refuses the
// transaction); the request may be tried again. Web replies turn it into 503 with Retry-After.
class ServiceUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A bound value or a column value: text, a 64-bit integer, or SQL NULL.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

enum class SqlEngine { Sqlite, Postgres };

// Whatever runs statements: the database, or one transaction of it.
class SqlRunner {
  public:
    virtual ~SqlRunner() = default;
    // Runs one statement with `values` bound to ?1, ?2, ... and returns its rows. Integer
    // columns come back as std::int64_t, text as std::string, NULL as std::monostate.
    // Throws std::runtime_error with the engine's message when the statement fails.
    virtual std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& values = {}) = 0;
    // The same for a statement whose rows nobody reads (an INSERT, an UPDATE). Inside a
    // transaction a runner may hold it back and send it with the ones after it (PostgreSQL
    // sends a transaction's statements in one round trip); a failure then throws from the
    // transaction's end at the latest.
    virtual void Execute(const std::string& sql, const std::vector<SqlValue>& values = {}) {
        Query(sql, values);
    }
};

class Database : public SqlRunner {
  public:
    // "postgresql://..." or "postgres://..." (a libpq connection URI) opens PostgreSQL;
    // anything else is the path of an SQLite file, created when missing. Throws
    // std::runtime_error with the reason when the database cannot be reached.
    static std::unique_ptr<Database> Open(const std::string& location);
    static bool IsPostgresLocation(std::string_view location);

    virtual SqlEngine Engine() const = 0;

    // Runs `work` in one transaction that no other connection to the same database runs at
    // the same time, even from another server instance: for schema changes. Commits when
    // `work` returns, rolls back and rethrows when it throws.
    virtual void Exclusively(const std::function<void(SqlRunner&)>& work) = 0;
    // Runs `work` in one transaction: all of its statements take effect or none. Other
    // connections go on meanwhile (what they change is not waited for beyond the engine's
    // own row locks).
    virtual void InOneTransaction(const std::function<void(SqlRunner&)>& work) = 0;
};

// The engine-specific words of a statement that is otherwise the same for both.
struct SqlDialect {
    // "{row_id}" in a CREATE TABLE: an integer key the engine numbers itself.
    static constexpr std::string_view kRowId = "{row_id}";
    static std::string Expand(std::string_view sql, SqlEngine engine);
};

// Runs `insert` ("INSERT INTO t (a, b) VALUES ") for the rows in `values`, `columns` values a
// row, row after row: many rows to a statement, in a few statement shapes (64, 32, ..., 1
// rows), so that a batch costs a handful of prepared statements instead of one per row.
void InsertRows(SqlRunner& runner, std::string_view insert, std::size_t columns,
                const std::vector<SqlValue>& values);

std::unique_ptr<Database> OpenSqliteDatabase(const std::string& file);
std::unique_ptr<Database> OpenPostgresDatabase(const std::string& uri);

}  // namespace server

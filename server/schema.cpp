/*
 * Brings a records database up to the schema this server knows. The migrations form an ordered
 * list whose length is the current version, and the database keeps the number it has reached in
 * schema_version. Opening a database runs the missing migrations and writes the new number in one
 * exclusive transaction, before the caller receives the database.
 */
#include "server/schema.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace server {

namespace {

using Migration = std::vector<std::string_view>;

// Never edit a migration that has shipped; append a new one. The first adopts the tables of
// SQLite files made before versions were kept (hence IF NOT EXISTS).
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> kMigrations = {
        {
            "CREATE TABLE IF NOT EXISTS usage_reports (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS actions (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS device_tokens (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS sign_ups (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS registrations (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS logins (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS session_checks (id {row_id}, at TEXT NOT NULL,"
            " request_values TEXT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS sessions (id_sha256 TEXT PRIMARY KEY,"
            " user_id BIGINT NOT NULL, created BIGINT NOT NULL, last_seen BIGINT NOT NULL)",
        },
    };
    return kMigrations;
}

}  // namespace

// Appending a migration raises this by itself; there is no separate number to keep in step.
int CurrentSchemaVersion() {
    return static_cast<int>(Migrations().size());
}

int SchemaVersion(Database& database) {
    try {
        const auto rows = database.Query("SELECT version FROM schema_version");
        return rows.empty() ? 0 : static_cast<int>(std::get<std::int64_t>(rows[0][0]));
    } catch (const std::runtime_error&) {
        return 0;  // no version table yet
    }
}

void Migrate(Database& database) {
    // The version is read inside the exclusive transaction, so of two instances starting together
    // the second waits, then finds the version the first wrote. A throw rolls back the schema
    // statements and the version together.
    database.Exclusively([&database](SqlRunner& runner) {
        runner.Query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
        const auto rows = runner.Query("SELECT version FROM schema_version");
        const int at = rows.empty() ? 0 : static_cast<int>(std::get<std::int64_t>(rows[0][0]));
        // Refused before any migration runs: going on would skip the loop and write this server's
        // older number over the newer one.
        if (at > CurrentSchemaVersion()) {
            throw std::runtime_error("the records database is at schema version " +
                                     std::to_string(at) + ", newer than this server's " +
                                     std::to_string(CurrentSchemaVersion()));
        }
        // The migration at index n takes version n to n + 1. With one migration, a database at 0
        // runs index 0 and one at 1 runs nothing.
        for (int next = at; next < CurrentSchemaVersion(); ++next) {
            for (const std::string_view statement : Migrations()[static_cast<size_t>(next)]) {
                runner.Query(SqlDialect::Expand(statement, database.Engine()));
            }
        }
        // No row yet means the number is inserted; after that the same row is updated, so the
        // table keeps a single row.
        if (rows.empty()) {
            runner.Query("INSERT INTO schema_version (version) VALUES (?1)",
                         {std::int64_t{CurrentSchemaVersion()}});
        } else if (at != CurrentSchemaVersion()) {
            runner.Query("UPDATE schema_version SET version = ?1",
                         {std::int64_t{CurrentSchemaVersion()}});
        }
    });
}

std::unique_ptr<Database> OpenRecordsDatabase(const std::string& location) {
    auto database = Database::Open(location);
    Migrate(*database);
    return database;
}

}  // namespace server

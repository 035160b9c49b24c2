/*
 * Brings a records database up to the newest table layout by running, in order, the groups of SQL
 * statements it has not had yet. The count of groups is itself the newest version, so the number
 * stored in the database is also the index of the next group to run. Opening passes through
 * Migrate before the caller gets the database. Migrate reads the version, runs the groups and
 * writes the new version in one exclusive piece of work, so the tables and the number change
 * together. SchemaVersion reads the same number without creating or changing anything.
 */
#include "server/store/schema.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace server {

namespace {

using Migration = std::vector<std::string_view>;

// Never edit a migration that has shipped; append a new one. The first adopts the tables of
// SQLite files made before versions were kept (hence IF NOT EXISTS).
const std::vector<Migration>& Migrations() {
    // Position is meaning here: entry 0 takes a database from version 0 to 1, entry 1 from 1 to 2.
    // Inserting or reordering entries would make existing databases skip one or repeat another.
    // The views point at string literals, which live as long as the program.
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
        {
            // Scans, and the author's dashboard: counters per half hour and per UTC day, a
            // series across markers, report places, each marker's recent events
            // (server/dashboard/usage_rollup.h).
            "CREATE TABLE scans (id {row_id}, at TEXT NOT NULL, request_values TEXT NOT NULL)",
            "CREATE TABLE rollup_events (event TEXT NOT NULL, bucket BIGINT NOT NULL,"
            " marker TEXT NOT NULL, detail TEXT NOT NULL, n BIGINT NOT NULL,"
            " PRIMARY KEY (event, bucket, marker, detail))",
            "CREATE INDEX rollup_events_by_marker ON rollup_events (marker, event, bucket)",
            "CREATE TABLE rollup_daily (event TEXT NOT NULL, day BIGINT NOT NULL,"
            " marker TEXT NOT NULL, detail TEXT NOT NULL, n BIGINT NOT NULL,"
            " PRIMARY KEY (event, day, marker, detail))",
            "CREATE INDEX rollup_daily_by_marker ON rollup_daily (marker, event, day)",
            "CREATE TABLE rollup_series (event TEXT NOT NULL, bucket BIGINT NOT NULL,"
            " n BIGINT NOT NULL, PRIMARY KEY (event, bucket))",
            "CREATE TABLE rollup_places (bucket BIGINT NOT NULL, lat10 BIGINT NOT NULL,"
            " long10 BIGINT NOT NULL, n BIGINT NOT NULL, PRIMARY KEY (bucket, lat10, long10))",
            "CREATE TABLE rollup_places_daily (day BIGINT NOT NULL, lat10 BIGINT NOT NULL,"
            " long10 BIGINT NOT NULL, n BIGINT NOT NULL, PRIMARY KEY (day, lat10, long10))",
            "CREATE TABLE recent_events (at TEXT NOT NULL, event TEXT NOT NULL,"
            " marker TEXT NOT NULL, detail TEXT NOT NULL)",
            "CREATE INDEX recent_events_by_marker ON recent_events (marker, at)",
            "CREATE INDEX actions_by_time ON actions (at)",
        },
        {
            // How far each scan journal has been moved into the scans (RecordStore).
            "CREATE TABLE scan_journal_progress (journal TEXT PRIMARY KEY,"
            " moved BIGINT NOT NULL)",
        },
    };
    return kMigrations;
}

}  // namespace

// With the three groups above this is 3; appending a fourth makes it 4 with no other constant to
// change.
int CurrentSchemaVersion() {
    return static_cast<int>(Migrations().size());
}

// A missing version table and an empty one both read as 0, the same start Migrate assumes for a
// database without a row.
int SchemaVersion(Database& database) {
    try {
        const auto rows = database.Query("SELECT version FROM schema_version");
        return rows.empty() ? 0 : static_cast<int>(std::get<std::int64_t>(rows[0][0]));
    } catch (const std::runtime_error&) {
        return 0;  // no version table yet
    }
}

void Migrate(Database& database) {
    // The work must use `runner` alone: on SQLite, Exclusively already holds the mutex that
    // `database.Query` would lock again. The version is read inside as well, so an instance that
    // had to wait sees the number the first one wrote and finds nothing left to do.
    database.Exclusively([&database](SqlRunner& runner) {
        // Created before the SELECT, so the read cannot fail on a new database and end the whole
        // transaction.
        runner.Query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
        const auto rows = runner.Query("SELECT version FROM schema_version");
        const int at = rows.empty() ? 0 : static_cast<int>(std::get<std::int64_t>(rows[0][0]));
        // Checked before any group runs; the exception leaves the transaction without committing
        // it.
        if (at > CurrentSchemaVersion()) {
            throw std::runtime_error("the records database is at schema version " +
                                     std::to_string(at) + ", newer than this server's " +
                                     std::to_string(CurrentSchemaVersion()));
        }
        // From version 1 of 3 this runs the groups at index 1 and 2; from 3 it runs none.
        for (int next = at; next < CurrentSchemaVersion(); ++next) {
            for (const std::string_view statement : Migrations()[static_cast<size_t>(next)]) {
                // Replaces placeholders such as {row_id} for the engine in use, so one statement
                // text serves both.
                runner.Query(SqlDialect::Expand(statement, database.Engine()));
            }
        }
        // `rows` still tells what was there before the loop: no row means insert, an older one
        // means update. That keeps the table at one row, which is why the UPDATE needs no WHERE; a
        // current database gets no write.
        if (rows.empty()) {
            runner.Query("INSERT INTO schema_version (version) VALUES (?1)",
                         {std::int64_t{CurrentSchemaVersion()}});
        } else if (at != CurrentSchemaVersion()) {
            runner.Query("UPDATE schema_version SET version = ?1",
                         {std::int64_t{CurrentSchemaVersion()}});
        }
    });
}

// If Migrate throws, the unique_ptr releases the database and the caller gets only the exception.
std::unique_ptr<Database> OpenRecordsDatabase(const std::string& location) {
    auto database = Database::Open(location);
    Migrate(*database);
    return database;
}

}  // namespace server

#pragma once
// The tables of everything the server records, the same on SQLite and PostgreSQL, and the
// migrations that bring a database to them. "schema_version" holds one row: how many
// migrations the database has had. Migrations only ever get appended; each runs once, in
// order, inside one exclusive transaction, so instances that start together on one
// PostgreSQL server never apply one twice.
//
//   std::unique_ptr<Database> database = server::OpenRecordsDatabase(location);  // migrated
//
// Tables: usage_reports, actions, device_tokens, sign_ups, registrations, logins,
// session_checks, scans (id, at, request_values: RecordStore) with scan_journal_progress (how
// far each scan journal was moved into them), sessions (SessionBook), and the dashboard's
// counters (server/dashboard/usage_rollup.h).

#include <memory>
#include <string>

#include "server/store/database.h"

namespace server {

// The version this server's tables are at once migrated.
int CurrentSchemaVersion();

// The version `database` is at; 0 for a database that has none yet.
int SchemaVersion(Database& database);

// Applies the missing migrations. Throws std::runtime_error when the database is at a newer
// version than this server knows (a newer server wrote it), leaving it untouched.
void Migrate(Database& database);

// Database::Open, then Migrate.
std::unique_ptr<Database> OpenRecordsDatabase(const std::string& location);

}  // namespace server

#pragma once
// What the tenant's server remembers of the requests it was sent: one table per kind, each
// row the request's query or form values as a JSON object and the time it arrived (UTC,
// ISO 8601), on whichever engine the Database is (server/schema.h makes the tables).
// Readers (tests, reports) get the rows back through Recorded.
//
// Not for: passwords or session ids; callers pass only the values worth keeping.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "server/database.h"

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
    // `database` is migrated (OpenRecordsDatabase).
    explicit RecordStore(Database& database);

    // Keeps the values, and counts them for the author's dashboard (server/dashboard/
    // usage_rollup.h), in one transaction.
    void Record(RecordKind kind, const nlohmann::json& values);
    // The same, as if it arrived at `at` (seeding tests and benchmarks).
    void RecordAt(RecordKind kind, const nlohmann::json& values,
                  std::chrono::system_clock::time_point at);

    // Rows of one kind, oldest first.
    std::vector<RecordedRow> Recorded(RecordKind kind) const;

  private:
    Database& database_;
};

}  // namespace server

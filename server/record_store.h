#pragma once
// What the tenant's server remembers of the requests it was sent: one table per kind, each
// row the request's query or form values as a JSON object and the time it arrived (UTC,
// ISO 8601), on whichever engine the Database is (server/schema.h makes the tables).
// Readers (tests, reports) get the rows back through Recorded.
//
// Not for: passwords or session ids; callers pass only the values worth keeping.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "server/database.h"

namespace server {

enum class RecordKind {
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

    void Record(RecordKind kind, const nlohmann::json& values);

    // Rows of one kind, oldest first.
    std::vector<RecordedRow> Recorded(RecordKind kind) const;

  private:
    Database& database_;
};

}  // namespace server

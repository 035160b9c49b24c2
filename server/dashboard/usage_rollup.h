#pragma once
// Counters the author's dashboard reads: every recorded request adds one to a counter keyed
// by its half-hour (seconds since 1970 / 1800), what happened, the marker and one detail
// (the platform of a shown video or model, the social platform of a click). A second table
// counts report locations rounded to 0.1 degree; a third keeps each marker's events (time,
// what, detail) for its page. The dashboard sums these small tables with
// SQL aggregates over an index instead of reading every recorded row; half hours let a day be
// cut at any UTC offset that is a multiple of 30 minutes.
//
// The statements are written once for SQLite and PostgreSQL: standard SQL with
// "INSERT ... ON CONFLICT DO UPDATE", which both engines take as they stand.
//
// Not for: the recorded values themselves (RecordStore keeps those); nothing here is personal.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/database.h"
#include "server/record_store.h"

namespace server {

inline constexpr std::int64_t kSecondsPerBucket = 1800;

// What one recorded request counts as on the dashboard.
struct CountedEvent {
    std::string event;   // "scan", "video", "model", "optin", "callin", "social", "token",
                         // "signup", "registration", "login", "session_check"
    std::string marker;  // the marker or model name; "" when the request names none
    std::string detail;  // "Android" / "ios" for shown content, the social id for a click
    std::optional<double> latitude;
    std::optional<double> longitude;
};

// How a request of `kind` with its recorded `values` is counted.
CountedEvent CountedEventOf(RecordKind kind, const nlohmann::json& values);

// The statements that create the counter tables and their indexes (idempotent).
const std::vector<std::string>& UsageRollupSchema();

class UsageRollup {
  public:
    explicit UsageRollup(Database& database);

    // Adds one for `event` at `at` (`at_text` is the same instant as RecordStore writes it)
    // and keeps it, without personal data, among the marker's recent events.
    void Count(const CountedEvent& event, std::chrono::system_clock::time_point at,
               const std::string& at_text);

  private:
    Database& database_;
};

std::int64_t BucketOf(std::chrono::system_clock::time_point at);

}  // namespace server

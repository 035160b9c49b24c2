#pragma once
// Counters the author's dashboard reads: every recorded request adds one to counters keyed by
// what happened, the marker and one detail (the platform of a shown video or model, the
// social platform of a click), at two resolutions: per half hour (seconds since 1970 / 1800)
// and per UTC day. A period of local days at any UTC offset that is a multiple of 30 minutes
// is then the whole UTC days inside it from the daily table plus at most two partial days
// from the half-hour table, so a query sums a few thousand counters, not every request.
// A third series counts each event per half hour across all markers (the per-day plot), and
// report locations rounded to 0.1 degree are counted the same two ways. Each marker's events
// (time, what, detail) are kept for its page.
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

#include "server/store/database.h"
#include "server/store/record_store.h"

namespace server {

inline constexpr std::int64_t kSecondsPerBucket = 1800;
inline constexpr std::int64_t kBucketsPerDay = 48;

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

// One event to count, at the instant it happened (`at_text` is that instant as RecordStore
// writes it).
struct CountedAt {
    CountedEvent event;
    std::chrono::system_clock::time_point at;
    std::string at_text;
};

// Adds one for `event` at `at` to the counters, and keeps it, without personal data, among
// the marker's recent events. The tables are made by the records database's migrations
// (server/store/schema.cpp).
void CountForDashboard(SqlRunner& runner, const CountedEvent& event,
                       std::chrono::system_clock::time_point at, const std::string& at_text);
// The same for many events at once (a group commit's rows): a counter that several of them
// add to is written once with their number, and the recent events go in statements of many
// rows.
void CountAllForDashboard(SqlRunner& runner, const std::vector<const CountedAt*>& events);

std::int64_t BucketOf(std::chrono::system_clock::time_point at);

}  // namespace server

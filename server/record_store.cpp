/*
 * Turns each recorded request into one row of the table for its kind, with the values stored as
 * JSON text beside the arrival time. The transaction that inserts the row also updates the
 * dashboard counts, so a failure in either undoes both. Reading parses the stored text back into
 * JSON.
 */
#include "server/record_store.h"

#include <ctime>

#include "server/dashboard/usage_rollup.h"

namespace server {

namespace {

// Table names are fixed here, never taken from a request.
const char* TableOf(RecordKind kind) {
    switch (kind) {
        case RecordKind::Scan:
            return "scans";
        case RecordKind::Usage:
            return "usage_reports";
        case RecordKind::Action:
            return "actions";
        case RecordKind::DeviceToken:
            return "device_tokens";
        case RecordKind::SignUp:
            return "sign_ups";
        case RecordKind::Registration:
            return "registrations";
        case RecordKind::Login:
            return "logins";
        case RecordKind::SessionCheck:
            return "session_checks";
    }
    // Reached only by a value outside the enumerators; with no default case, the compiler can warn
    // when a new kind is left out of the switch.
    return "actions";
}

// Fractions of a second are dropped, so several rows can share one text; the 20 characters and the
// terminator fit the buffer.
std::string UtcText(std::chrono::system_clock::time_point at) {
    const std::time_t now = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

RecordStore::RecordStore(Database& database) : database_(database) {}

void RecordStore::Record(RecordKind kind, const nlohmann::json& values) {
    RecordAt(kind, values, std::chrono::system_clock::now());
}

void RecordStore::RecordAt(RecordKind kind, const nlohmann::json& values,
                           std::chrono::system_clock::time_point at) {
    const std::string at_text = UtcText(at);
    const CountedEvent counted = CountedEventOf(kind, values);
    // A value that is not valid UTF-8 is kept with U+FFFD in place of the bad bytes,
    // instead of the whole request failing.
    const std::string row = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    database_.InOneTransaction([&](SqlRunner& runner) {
        runner.Query(
            std::string("INSERT INTO ") + TableOf(kind) + " (at, request_values) VALUES (?1, ?2)",
            {at_text, row});
        CountForDashboard(runner, counted, at, at_text);
    });
}

std::vector<RecordedRow> RecordStore::Recorded(RecordKind kind) const {
    std::vector<RecordedRow> rows;
    // Sorted by id because times can tie, and RecordAt may be given a time earlier than rows
    // already kept.
    for (const SqlRow& row : database_.Query(std::string("SELECT at, request_values FROM ") +
                                             TableOf(kind) + " ORDER BY id")) {
        rows.push_back({std::get<std::string>(row.at(0)),
                        nlohmann::json::parse(std::get<std::string>(row.at(1)))});
    }
    return rows;
}

}  // namespace server
